"""Part of tests/web_test.py's one session in the browser: a side's files
added, removed and moved through its manifest. A folder whose files.txt is
edited gives expander --files' copy byte for byte; the page's own Add,
Remove and Move make the same copy as the console from the same edits; a
refusal and a warning of the rebuild are the console's words. Its cases run
as web_test.py imports it."""
from web_files import extract_natively, native_check, native_files_run, page_fates, listed
from web_sample import sample
from web_support import *  # noqa: F401,F403: the page, the browser and the checks


def named_folder(image, name):
    """The folder fdsinfo --extract writes of IMAGE, named NAME as the page
    names its own edits' folder, so that messages naming it read alike."""
    files, folder = extract_natively(image)
    renamed = os.path.join(os.path.dirname(folder), name)
    os.rename(folder, renamed)
    return files, renamed


def edit_manifest(folder, edit, side=1):
    """Side SIDE's files.txt in FOLDER, its file lines edited by EDIT, which
    takes and gives them; the comments around them stay, as a user's editor
    keeps them."""
    path = os.path.join(folder, f"side{side}", "files.txt")
    lines = open(path).read().splitlines()
    used = [i for i, line in enumerate(lines) if line.strip() and not line.startswith(";")]
    head, files = lines[used[0]:used[0] + 2], lines[used[0] + 2:used[-1] + 1]
    with open(path, "w") as f:
        f.write("".join(f"{line}\n" for line in
                        lines[:used[0]] + head + edit(files) + lines[used[-1] + 1:]))


def bin_of(folder, index, side=1):
    """The name of the .bin in FOLDER for the counted file INDEX."""
    return next(name for name in sorted(os.listdir(os.path.join(folder, f"side{side}")))
                if name.startswith(f"{index:02X}-"))


def wait_edited():
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-folder")
               == "edited")


def expand_and_compare(what, console, copy, stem):
    button = driver.find_element(By.ID, "expand")
    check(button.is_enabled(), f"{what}: Expand is on")
    button.click()
    wait.until(lambda d: state() in ("expanded", "refused"))
    check(driver.execute_script("return document.getElementById('console').textContent")
          == console, f"{what}: the console lines are expander --files'")
    driver.find_element(By.ID, "download-copy").click()
    check(downloaded(f"{stem}_exp.fds") == copy, f"{what}: the copy is expander --files'")


added_bytes = bytes(range(0x40)) * 3

# Folders whose manifest adds, removes and moves a file, chosen in the page.
print("case: folders edited through their manifest")
for what, edit, extra in [
    ("a file added", lambda files: files + ["04 07 NEWFILE PRG 6800 0"],
     ("04-NEWFILE_.bin", added_bytes)),
    ("a file removed", lambda files: files[:1] + files[2:], None),
    ("two files moved", lambda files: [files[0], files[2], files[1]] + files[3:], None),
]:
    _, folder = named_folder(sample, "files")
    edit_manifest(folder, edit)
    if extra:
        with open(os.path.join(folder, "side1", extra[0]), "wb") as f:
            f.write(extra[1])
    if what == "a file removed":
        os.remove(os.path.join(folder, "side1", bin_of(folder, 1)))
    console, status, copy = native_files_run(sample, folder)
    blocks, verdict = native_check(sample, folder)
    check(status == 0 and copy, f"{what}: the native run takes the folder: {console!r}")
    open_page()
    load(sample, None)
    driver.find_element(By.ID, "folder").send_keys(folder)
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-folder")
               == "taken")
    held = [line for line in blocks["Files"] if "added" not in line]
    check(page_fates() == held, f"{what}: each row says its file's fate as fdsinfo --check DIR "
          f"does: {page_fates()} {blocks['Files']}")
    check(listed("folder-added") == [line for line in blocks["Files"] if "added" in line],
          f"{what}: a file added has its line below the folder: {listed('folder-added')}")
    check(driver.find_element(By.ID, "folder-verdict").text == verdict,
          f"{what}: the verdict is --check's: {verdict!r}")
    expand_and_compare(what, console, copy, "sample")

# The page's own edits, without a folder: a file added, one removed, one
# moved up; the console makes the same copy from the folder so edited.
print("case: the page's own Add, Remove and Move")
_, native_folder = named_folder(sample, "sample_files")
contents = write("new-contents.bin", added_bytes)
first = bin_of(native_folder, 1)
edit_manifest(native_folder,
              lambda files: [files[0], files[2], "04 07 NEWFILE PRG 6800 0"] + files[3:])
os.remove(os.path.join(native_folder, "side1", first))
with open(os.path.join(native_folder, "side1", "04-NEWFILE_.bin"), "wb") as f:
    f.write(added_bytes)
console, status, copy = native_files_run(sample, native_folder)
blocks, verdict = native_check(sample, native_folder)
check(status == 0 and copy, f"the native run takes the edited folder: {console!r}")

open_page()
load(sample, None)
check(driver.find_element(By.ID, "edit-files").is_displayed(), "the edit controls are offered")
driver.find_element(By.ID, "add-file").click()
check(driver.switch_to.active_element.get_attribute("id") == "add-id",
      "Add a file… opens its fields, the first one focused")
driver.find_element(By.ID, "add-id").send_keys("7")
driver.find_element(By.ID, "add-name").send_keys("NEWFILE")
driver.find_element(By.ID, "add-kind").send_keys("PRG")
driver.find_element(By.ID, "add-load").send_keys("6800")
driver.find_element(By.ID, "add-contents").send_keys(contents)
driver.find_element(By.ID, "add-confirm").click()
wait_edited()


def line_button(bin_name, words):
    return driver.find_element(
        By.CSS_SELECTOR, f'#edit-lines tr[data-bin="{bin_name}"] button[aria-label="{words}: '
        f'{bin_name}"]')


rows = lambda: [row.get_attribute("data-bin") for row in  # noqa: E731
                driver.find_elements(By.CSS_SELECTOR, "#edit-lines tbody tr")]
check(rows()[-1] == "04-NEWFILE_.bin", f"the file added is the side's last line: {rows()}")
line_button(first, "Remove").click()
wait.until(lambda d: first not in rows())
# Move up from the keyboard: the control keeps the focus.
line_button("04-NEWFILE_.bin", "Move up").send_keys(Keys.ENTER)
wait.until(lambda d: rows()[2] == "04-NEWFILE_.bin")
check(driver.switch_to.active_element.get_attribute("aria-label") ==
      "Move up: 04-NEWFILE_.bin" or driver.switch_to.active_element.get_attribute("id") ==
      "add-file", "the focus stays on the edit controls")
check(driver.find_element(By.ID, "folder-verdict").text == verdict,
      f"the page's edits: the verdict is --check's on the same edits: {verdict!r}")
check(page_fates() == [line for line in blocks["Files"] if "added" not in line],
      f"the page's edits: each row's fate is --check's: {page_fates()} {blocks['Files']}")
added_fate = driver.find_element(By.CSS_SELECTOR, '#edit-lines tr[data-bin="04-NEWFILE_.bin"] '
                                 '.fate').text
check(f"side1/04-NEWFILE_.bin: {added_fate}" in blocks["Files"],
      f"the file added says its fate as --check does: {added_fate!r}")
if axe_source:
    found = axe_violations()
    check(found == [], f"axe-core finds nothing serious with the page's edits: {found}")
expand_and_compare("the page's edits", console, copy, "sample")
driver.find_element(By.ID, "undo-edits").click()
check(rows()[1] == first and not driver.find_element(By.ID, "folder-status").is_displayed(),
      f"Undo edits gives the side its own files back: {rows()}")

# A field the manifest's reader refuses is refused in its words.
driver.find_element(By.ID, "add-file").click()
driver.find_element(By.ID, "add-id").send_keys("G1")
driver.find_element(By.ID, "add-name").send_keys("X")
driver.find_element(By.ID, "add-load").send_keys("6800")
driver.find_element(By.ID, "add-contents").send_keys(contents)
driver.find_element(By.ID, "add-confirm").click()
wait.until(lambda d: d.find_element(By.ID, "edit-error").text)
said = driver.find_element(By.ID, "edit-error").text
check("Bad line in manifest sample_files/side1/files.txt" in said and
      'is "G", not a hexadecimal digit' in said, f"a bad file ID gets the reader's words: {said!r}")

# A .bin without its line is refused with the console's words, once.
print("case: a .bin without its line")
_, folder = named_folder(sample, "files")
edit_manifest(folder, lambda files: files[:1] + files[2:])
console, status, _ = native_files_run(sample, folder)
refusal = console.rstrip("\n").split("\n")[-1]
check(status == 1, "the native run refuses a .bin without its line")
open_page()
load(sample, None)
driver.find_element(By.ID, "folder").send_keys(folder)
wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-folder") == "taken")
said = listed("folder-refusals") + [text for text in page_fates() if "refused" in text]
check(any(refusal in text for text in said), f"the page says the console's refusal: {said} "
      f"{refusal!r}")
check(driver.find_element(By.TAG_NAME, "body").text.count(refusal) == 1, "the refusal shows once")
check(not driver.find_element(By.ID, "expand").is_enabled(), "Expand is off")

# The licence file removed in the page: the rebuild's warning, in
# fdsinfo --check DIR's words; the copy is the console's.
template = os.path.join(images, "famistudio-fds-template.fds")
if os.path.exists(template):
    print("case: the licence file removed in the page")
    _, folder = named_folder(template, "famistudio-fds-template_files")
    licence = bin_of(folder, 5)
    edit_manifest(folder, lambda files: [line for line in files if not line.startswith("05 ")])
    os.remove(os.path.join(folder, "side1", licence))
    console, status, copy = native_files_run(template, folder)
    told = fdsinfo_run("--check", os.path.basename(folder), os.path.basename(template),
                       cwd=os.path.dirname(folder)).stdout.decode()
    warning = next(line.strip() for line in told.splitlines() if "licence file" in line)
    open_page()
    load(template, None)
    line_button(licence, "Remove").click()
    wait_edited()
    warnings = listed("folder-warnings")
    check(warning in warnings, f"the warning is --check's: {warnings} {warning!r}")
    if axe_source:
        found = axe_violations()
        check(found == [], f"axe-core finds nothing serious with a warning shown: {found}")
    expand_and_compare("the licence file removed", console, copy, "famistudio-fds-template")
