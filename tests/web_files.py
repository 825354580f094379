"""Part of tests/web_test.py's one session in the browser: the image's files
out and in. Each row's .bin and the whole folder as a .zip are what
fdsinfo --extract writes; a folder chosen, a .zip dropped or chosen gives
what expander --files writes, each file's fate as fdsinfo --check DIR says
it, and a wrong folder the console's refusal. Its cases run as web_test.py
imports it."""
import io
import zipfile

from web_sample import sample
from web_support import *  # noqa: F401,F403: the page, the browser and the checks


def extract_natively(image):
    """The folder the built fdsinfo --extract writes of IMAGE, as {path: bytes}
    with paths from its top, and where it is."""
    folder = os.path.join(tempfile.mkdtemp(dir=work), "files")
    told = fdsinfo_run("--extract", image, folder)
    check(told.returncode == 0, f"fdsinfo --extract {image}: {told.stderr!r}")
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            files[os.path.relpath(path, folder).replace(os.sep, "/")] = open(path, "rb").read()
    return files, folder


def wait_folder():
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-folder")
               in ("taken", "unreadable"))


def zip_of(folder, top, path):
    """A .zip at PATH of FOLDER's files below a folder named TOP, as a system's
    "compress" makes one; with the entries such a system adds."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        out.writestr(f"{top}/", b"")
        for at, _, names in os.walk(folder):
            for name in sorted(names):
                full = os.path.join(at, name)
                out.write(full, f"{top}/{os.path.relpath(full, folder)}")
        out.writestr(f"__MACOSX/{top}/._side1", b"\0\5\26\7")
    return path


def native_files_run(image, folder):
    """expander --files FOLDER IMAGE COPY in a folder of its own: its standard
    output, status and copy."""
    place = os.path.dirname(folder)
    name = os.path.basename(image)
    if not os.path.exists(os.path.join(place, name)):
        shutil.copy(image, os.path.join(place, name))
    copy = os.path.splitext(name)[0] + "_exp.fds"
    run = subprocess.run([native, "--files", os.path.basename(folder), name, copy], cwd=place,
                         capture_output=True)
    copy_path = os.path.join(place, copy)
    data = open(copy_path, "rb").read() if os.path.exists(copy_path) else None
    if data is not None:
        os.remove(copy_path)
    return run.stdout.decode("latin-1"), run.returncode, data


def native_check(image, folder):
    """fdsinfo --check FOLDER IMAGE's lines, by block: "Files", "Left alone",
    "The expander would refuse this folder", each line without its indent."""
    told = fdsinfo_run("--check", os.path.basename(folder), os.path.basename(image),
                       cwd=os.path.dirname(folder)).stdout.decode()
    blocks = {}
    heading = ""
    for line in told.splitlines():
        if line.startswith("  "):
            blocks.setdefault(heading, []).append(line[2:])
        else:
            heading = line.rstrip(":")
    return blocks, told.splitlines()[-1]


def page_fates():
    """Each row's fate as the page shows it, "PATH: TEXT" as --check lines it."""
    return driver.execute_script("""
        return [...document.querySelectorAll('#sides tr.file')].map((row) => {
          const box = row.querySelector('input.size');
          const path = row.querySelector('button.bin').dataset.path;
          const problem = document.getElementById(
            `problem-${box.dataset.side}-${box.dataset.index}`);
          const picked = row.querySelector('.picked').textContent;
          return picked ? `${path}: ${picked}` :
            problem && !problem.parentElement.hidden ? problem.textContent : `${path}: ?`;
        });""")


def listed(element_id):
    return [item.text for item in
            driver.find_elements(By.CSS_SELECTOR, f"#{element_id} li")]


# Files out: each row's .bin, then the whole folder as a .zip, against what
# fdsinfo --extract writes, on the sample and on real images.
out_cases = [("the sample", sample)]
if os.path.isdir(images):
    out_cases += [(name, os.path.join(images, name)) for name in
                  ("ca65-example.fds", "famistudio-fds-template.fds", "audio-test-db.fds")]
for name, image in out_cases:
    print(f"case: files out of {name}")
    files, _ = extract_natively(image)
    open_page()
    load(image, None)
    wait.until(lambda d: d.find_element(By.ID, "zip-offer").is_displayed())
    buttons = driver.find_elements(By.CSS_SELECTOR, "#sides button.bin")
    counted = sorted(path for path in files
                     if path.endswith(".bin") and "/behind-" not in path)
    paths = [button.get_attribute("data-path") for button in buttons]
    check(sorted(paths) == counted, f"{name}: a .bin per counted file, named as --extract "
          f"names it: {paths} {counted}")
    for button, path in zip(buttons, paths):
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
        label = button.text
        bin_name = path.split("/")[-1]
        check(bin_name in label and re.search(r"\d bytes?$", label),
              f"{name}: the button names the file and its size: {label!r}")
        button.click()
        check(downloaded(bin_name) == files.get(path),
              f"{name}: {path} downloaded is --extract's")
    stem = os.path.splitext(os.path.basename(image))[0]
    driver.find_element(By.ID, "download-zip").click()
    data = downloaded(f"{stem}_files.zip")
    with zipfile.ZipFile(io.BytesIO(data or b"PK\5\6" + bytes(18))) as got:
        zipped = {entry.filename[len(f"{stem}_files/"):]: got.read(entry)
                  for entry in got.infolist() if not entry.is_dir()}
        tops = {entry.filename.split("/")[0] for entry in got.infolist()}
    check(tops == {f"{stem}_files"} and zipped == files,
          f"{name}: the .zip holds the folder --extract writes, file for file: "
          f"{sorted(zipped)} {sorted(files)}")

# An image that ends inside its files has no folder: the page says why in
# fdsinfo --extract's words, and offers no .zip.
print("case: no folder of an image that ends inside its files")
cut = write("cut.fds", open(sample, "rb").read()[:65700])
told = fdsinfo_run("--extract", cut, os.path.join(work, "cut-files"))
said = told.stderr.decode().strip().removeprefix("fdsinfo: ")
open_page()
load(cut, None)
wait.until(lambda d: d.find_element(By.ID, "files-error").text)
check(told.returncode == 1 and driver.find_element(By.ID, "files-error").text == said and
      not driver.find_element(By.ID, "zip-offer").is_displayed(),
      f"the page says why there is no folder as fdsinfo --extract does: {said!r}")

# A folder in: the folder --extract writes, one file grown and one
# unchanged, chosen as a folder, dropped as a system's .zip of it, and the
# page's own .zip chosen; each gives expander --files' copy.
print("case: a folder of edited files in")
_, edited = extract_natively(sample)
grown_path = os.path.join(edited, "side1", "02-MAIN____.bin")
with open(grown_path, "ab") as f:
    f.write(bytes(range(256)) * 2)
console, status, copy = native_files_run(sample, edited)
blocks, verdict = native_check(sample, edited)
check(status == 0 and copy, f"the native run takes the folder: {console!r}")
system_zip = zip_of(edited, "files", os.path.join(work, "edited.zip"))
for how in ("chosen as a folder", "dropped as a .zip", "chosen as a .zip"):
    open_page()
    load(sample, None)
    if how == "chosen as a folder":
        driver.find_element(By.ID, "folder").send_keys(edited)
    elif how == "dropped as a .zip":
        drop(system_zip, "files.zip")
    else:
        driver.find_element(By.ID, "folder-zip").send_keys(system_zip)
    wait_folder()
    fates = page_fates()
    check(fates == blocks["Files"], f"{how}: each row says the file's fate as fdsinfo --check "
          f"DIR does: {fates} {blocks['Files']}")
    check(driver.find_element(By.ID, "folder-verdict").text == verdict,
          f"{how}: the folder's verdict is --check's: {verdict!r}")
    check(listed("folder-refusals") == [], f"{how}: nothing refused")
    if how == "chosen as a folder" and axe_source:
        found = axe_violations()
        check(found == [], f"axe-core finds nothing serious with a folder taken: {found}")
    button = driver.find_element(By.ID, "expand")
    check(button.is_enabled(), f"{how}: Expand is on")
    button.click()
    wait.until(lambda d: state() in ("expanded", "refused"))
    check(driver.execute_script("return document.getElementById('console').textContent")
          == console, f"{how}: the console lines are expander --files'")
    driver.find_element(By.ID, "download-copy").click()
    check(downloaded("sample_exp.fds") == copy, f"{how}: the copy is expander --files'")
    check(not driver.find_element(By.ID, "download-list").is_displayed(),
          f"{how}: no list is offered: the folder gave every size")

# Forgetting the folder gives every file its own contents back.
driver.find_element(By.ID, "forget-folder").click()
check(driver.find_element(By.CSS_SELECTOR, "#file-1-2 input.size").is_enabled() and
      driver.find_element(By.CSS_SELECTOR, "#file-1-2 .decimal").text == "6144",
      "the folder forgotten, the row takes a size again")

# Wrong folders: another image's, a .bin cut short, and a side the image
# lacks; the page refuses each with the console's words, once.
wrong = []
if os.path.isdir(images):
    _, other = extract_natively(os.path.join(images, "ca65-example.fds"))
    wrong.append(("another image's folder", other))
_, short = extract_natively(sample)
with open(os.path.join(short, "side1", "02-MAIN____.bin"), "r+b") as f:
    f.truncate(10)
wrong.append(("a short .bin", short))
_, extra = extract_natively(sample)
os.makedirs(os.path.join(extra, "side7"))
shutil.copy(os.path.join(extra, "side1", "00-BOOT____.bin"), os.path.join(extra, "side7"))
wrong.append(("a side the image lacks", extra))
for name, folder in wrong:
    print(f"case: a wrong folder: {name}")
    console, status, _ = native_files_run(sample, folder)
    blocks, verdict = native_check(sample, folder)
    refusal = console.rstrip("\n").split("\n")[-1]
    open_page()
    load(sample, None)
    driver.find_element(By.ID, "folder").send_keys(folder)
    wait_folder()
    check(status == 1, f"{name}: the native run refuses it")
    said = listed("folder-refusals") + [text for text in page_fates() if "refused" in text]
    check(any(refusal in text for text in said),
          f"{name}: the page says the console's refusal: {said} {refusal!r}")
    page_text = driver.find_element(By.TAG_NAME, "body").text
    check(page_text.count(refusal) == 1, f"{name}: the refusal shows once")
    check(driver.find_element(By.ID, "folder-refused").get_attribute("role") == "alert",
          f"{name}: the refusal is shown as an error")
    check(not driver.find_element(By.ID, "expand").is_enabled() and
          driver.execute_script("return document.getElementById('refused-console').textContent")
          == console, f"{name}: Expand is off, and the console's lines are on request")
    check(driver.find_element(By.ID, "folder-verdict").text == verdict,
          f"{name}: the folder's verdict is --check's: {verdict!r}")
    if axe_source and name == "a short .bin":
        found = axe_violations()
        check(found == [], f"axe-core finds nothing serious with a folder refused: {found}")
