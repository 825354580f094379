"""Part of tests/web_test.py's one session in the browser: what the page
takes in and what it says of it: a narrow window, a list's findings, names
beyond ASCII, files that are no image, sides past 9 and past 7F, an image too
large, new contents for a file, files dropped on the page, and sizes typed in
the table. Its cases run as web_test.py imports it."""
from web_sample import sample, sample_dir, sample_list
from web_support import *  # noqa: F401,F403: the page, the browser and the checks

# At 420 px wide nothing scrolls sideways.
print("case: a narrow window")
driver.set_window_size(420, 900)
open_page()
load(sample, None)
overflow = driver.execute_script(
    "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
check(overflow <= 0, f"at 420 px nothing scrolls sideways ({overflow} px too wide)")
driver.set_window_size(1100, 900)

# A loaded list shows what fdsinfo --check finds in it; a counted file in
# free space says so in its row; no empty console shows before a run.
print("case: a list saved as UTF-16, a file in free space")
open_page()
check(not driver.find_element(By.ID, "console").is_displayed(),
      "no console box before the first run")
utf16 = write("u16.txt", "\ufeff;1\r\n2,1A00\r\n;9\r\n".encode("utf-16-le"))
load(sample, utf16)
findings = driver.find_element(By.ID, "list-findings").text
check("the list is UTF-16 text" in findings, f"the list's findings show: {findings!r}")
if os.path.isdir(images):
    open_page()
    load(os.path.join(images, "ca65-example.fds"), None)
    note = driver.find_element(By.CSS_SELECTOR, "#problem-1-5").text
    check(note == "Counted file 5 lies in free space: the file count is above the real number "
          "of files (block code 0, not 3).", f"the counted file in free space says so in its "
          f"row, as a sentence: {note!r}")
    check(driver.find_element(By.TAG_NAME, "body").text.count("lies in free space") == 1,
          "and only there")

# A list for a side the image lacks says so.
open_page()
load(sample, write("side5.txt", b";5\r\n1,200\r\n;9\r\n"))
findings = driver.find_element(By.ID, "list-findings").text
check("for side 5, which the image lacks (it has 2 sides)" in findings,
      f"a section for a side the image lacks is named: {findings!r}")

# A name beyond ASCII shows as the user chose it.
open_page()
unicode_name = os.path.join(work, "\u00e9-\u30b2\u30fc\u30e0.fds")
shutil.copy(sample, unicode_name)
load(unicode_name, None)
summary = driver.find_element(By.ID, "summary").text
check(summary.startswith("\u00e9-\u30b2\u30fc\u30e0.fds: 1ffb8 (131000) bytes"),
      f"a name beyond ASCII shows as chosen: {summary!r}")

# The columns say how their numbers are written.
headings = [cell.text.replace("\n", " ") for cell in
            driver.find_elements(By.CSS_SELECTOR, "#sides section tr:first-child th")]
check("Index (hex)" in headings and "New size (decimal)" in headings,
      f"the index column says it is hexadecimal, the new size one decimal: {headings}")

# A picture or a text file chosen as the image gets one line on what it
# is not, and the Expand hint says so too.
for name, data, said in (
        ("picture.png", b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8,
         "Not a disk image: picture.png holds no disk side: it is 808 (2056) bytes long"),
        ("notes.txt", b"hello\n" * 20000,
         "Not a disk image: notes.txt holds no disk side: its one side does not start with")):
    open_page()
    driver.find_element(By.ID, "image").send_keys(write(name, data))
    wait.until(lambda d: state() == "unreadable")
    summary = driver.find_element(By.ID, "image-error").text
    check(summary.startswith(said), f"{name}: the page says what it is not: {summary!r}")
    check(driver.find_element(By.ID, "image-error").get_attribute("role") == "alert" and
          driver.find_element(By.ID, "summary").text == "",
          f"{name}: it says so as an error, in place of the image's summary")
    check(driver.find_element(By.ID, "why").text == "Expand is disabled: the file chosen "
          "under \u201c1. The image\u201d is not one it can expand.",
          f"{name}: the Expand hint says why it is off, pointing to the reason")
    page_text = driver.find_element(By.TAG_NAME, "body").text
    check(page_text.count(summary) == 1, f"{name}: the reason shows once")
    if axe_source:
        found = axe_violations()
        check(found == [], f"{name}: axe-core finds nothing serious with the image refused: {found}")

# A file that is no image is answered at once, in a line.
print("case: 50 MB of random bytes")
noise = write("noise.bin", os.urandom(50_000_000))
open_page()
started = time.monotonic()
driver.find_element(By.ID, "image").send_keys(noise)
wait.until(lambda d: state() == "unreadable")
seconds = time.monotonic() - started
summary = driver.find_element(By.ID, "image-error").text
check(summary.startswith("Not a disk image: noise.bin holds no disk side"),
      f"the page says what the file is not, naming it: {summary!r}")
check(len(driver.find_elements(By.CSS_SELECTOR, "#sides section")) == 0,
      "and draws no sides")
check(driver.find_element(By.ID, "why").text.startswith("Expand is disabled: "),
      "the Expand hint says it is off")
print(f"answered a 50 MB file that is no image in {seconds:.1f} s")
os.remove(noise)

# An image replaced by one that is none leaves no verdict of the one before.
print("case: a good image, then an empty one")
open_page()
load(sample, None)
check(driver.find_element(By.ID, "expand").is_enabled(), "Expand is on for the sample")
driver.find_element(By.ID, "expand").click()
wait.until(lambda d: state() == "expanded")
empty = write("empty.fds", b"")
driver.find_element(By.ID, "image").send_keys(empty)
wait.until(lambda d: state() == "unreadable")
check(not driver.find_element(By.ID, "expand").is_enabled(),
      "Expand is off for an image that holds no side")
check(driver.find_element(By.ID, "why").text.startswith("Expand is disabled: "),
      "the page says why Expand is off")
check(not driver.find_element(By.ID, "console-note").is_displayed() and
      driver.find_element(By.ID, "console").text == "" and
      not driver.find_element(By.ID, "downloads").is_displayed(),
      "nothing of the run on the image before stays: no console, no note under it, "
      "no download")

# Sides past 9 have digits past "9"; past 7F they are bytes that are no
# text, and they stay bytes: a size typed for side 100 (64 hex) of a
# 210-side image grows that side's file, and the sides a list cannot name
# say so.
print("case: a size typed for side 100 of 210")
many = os.path.join(work, "many.fds")
with open(many, "wb") as out:
    for _ in range(210):
        side = bytearray(b"\x01*NINTENDO-HVC*" + bytes(41) + b"\x02\x01")
        side += bytes([3, 0, 0]) + b"FILE0   " + b"\x00\x60\x10\x00\x00" + b"\x04" + bytes(16)
        out.write(bytes(side) + bytes(65500 - len(side)))
open_page()
load(many, None)
size = driver.find_element(By.CSS_SELECTOR, "#file-100-0 input")
size.clear()
size.send_keys("20")
driver.find_element(By.ID, "expand").click()
# A 13 MiB copy and its release: more than the usual wait on a busy machine.
WebDriverWait(driver, 120).until(lambda d: state() == "expanded")
driver.find_element(By.ID, "download-list").click()
check(downloaded("many_exp.txt") == bytes([0x3B, 0x30 + 100]) + b"\r\n0,20\r\n;9\r\n",
      "the list names side 100 by its byte")
driver.find_element(By.ID, "download-copy").click()
_, _, native_copy, _ = native_run(many, bytes([0x3B, 0x30 + 100]) + b"\r\n0,20\r\n;9\r\n",
                                  False)
check(downloaded("many_exp.fds") == native_copy, "the copy grows side 100's file")
check(driver.find_element(By.CSS_SELECTOR, "#problem-208-0").text.startswith(
    "A list cannot name the files of side d0"), "side 208 says a list cannot name it")

# An image larger than the page's memory can hold twice: its side reads,
# but the run cannot copy it, and says so as the console tool does,
# instead of leaving the page stuck.
print("case: an image too large to expand in the page")
huge = os.path.join(work, "huge.fds")
with open(huge, "wb") as out:
    side = bytearray(b"\x01*NINTENDO-HVC*" + bytes(41) + b"\x02\x00")
    out.write(bytes(side))
    out.truncate(1_200_000_000)  # the rest is a hole: zero bytes that take no disk
open_page()
driver.find_element(By.ID, "image").send_keys(huge)
# Reading 1.2 GB into the browser takes its time on a busy machine.
WebDriverWait(driver, 180).until(lambda d: state() in ("image", "unreadable"))
check(not driver.find_element(By.ID, "expand").is_enabled(),
      "Expand is off for an image the page cannot copy")
told = driver.find_element(By.ID, "image-error").text + driver.find_element(By.ID, "why").text
check(told.count("Out of memory") == 1, f"the page says once it ran out of memory: {told}")
os.remove(huge)

# New contents for a file of a real image, picked in its row: the copy is
# the one expander --files writes with them.
if os.path.isdir(images):
    print("case: new contents for a file of a real image")
    template = os.path.join(images, "famistudio-fds-template.fds")
    folder = os.path.join(work, "files")
    fdsinfo_says("--extract", template, folder)
    toc = os.path.join(folder, "side1", "01-TOC_____.bin")
    with open(toc, "wb") as out:
        out.write(bytes(range(256)) * 3)  # 300 bytes, longer than its 1c0
    subprocess.run([native, "--files", folder, template, os.path.join(work, "native_files.fds")],
                   check=True, stdout=subprocess.DEVNULL)
    open_page()
    load(template, None)
    pick_contents("#file-1-1", toc)
    wait.until(lambda d: driver.find_element(By.CSS_SELECTOR, "#file-1-1 .decimal").text == "768")
    check(driver.find_element(By.CSS_SELECTOR, "#file-1-1 .picked").text == "01-TOC_____.bin",
          "the picked file's name shows in its row")
    driver.find_element(By.ID, "expand").click()
    wait.until(lambda d: state() == "expanded")
    driver.find_element(By.ID, "download-copy").click()
    with open(os.path.join(work, "native_files.fds"), "rb") as f:
        native_files = f.read()
    check(downloaded("famistudio-fds-template_exp.fds") == native_files,
          "the page's copy with new contents is the one expander --files writes")
    # Taken back, the file has its own contents and the size typed before.
    driver.find_element(By.CSS_SELECTOR, "#file-1-1 button.take-back").click()
    check(driver.find_element(By.CSS_SELECTOR, "#file-1-1 .decimal").text == "448" and
          driver.find_element(By.CSS_SELECTOR, "#file-1-1 input.size").is_enabled() and
          driver.find_element(By.CSS_SELECTOR, "#file-1-1 .picked").text == "" and
          not driver.find_element(By.CSS_SELECTOR, "#file-1-1 button.take-back")
          .is_displayed(), "a picked file can be taken back")
    driver.find_element(By.ID, "expand").click()
    wait.until(lambda d: state() == "expanded")
    driver.find_element(By.ID, "download-copy").click()
    check(downloaded("famistudio-fds-template_exp.fds") ==
          native_run(template, b"", False)[2],
          "and the copy is then the one without new contents")

# Contents longer than a file can be are refused in their row, not under
# the list.
print("case: new contents of 10000 bytes")
open_page()
load(sample, None)
pick_contents("#file-1-1", write("too-long.bin", bytes(0x10000)))
wait.until(lambda d: "refused" in d.find_element(By.ID, "file-1-1").get_attribute("class"))
check(driver.find_element(By.ID, "problem-1-1").text != "",
      "the refused contents say why in their row: "
      + driver.find_element(By.ID, "problem-1-1").text)
check(driver.find_element(By.ID, "list-status").text == "",
      "and nothing is said under the list input")
check(not driver.find_element(By.ID, "expand").is_enabled(), "Expand is off")

# Files dropped on the page load as chosen ones do, and their names show
# in the file inputs, where a chosen file's name shows.
print("case: an image and a list dropped on the page")
open_page()
drop(sample, "dropped.fds")
wait.until(lambda d: state() == "image")
check(chosen_names("image") == "dropped.fds",
      "a dropped image's name is in the image's file input")
driver.execute_script("document.body.dataset.state = 'loading list'")
drop(os.path.join(sample_dir, "expand.txt"), "my-list.txt")
wait.until(lambda d: state() == "image")
check(chosen_names("list") == "my-list.txt",
      "a dropped list's name is in the list's file input")
check(driver.find_element(By.ID, "list-status").text == "Loaded my-list.txt.",
      "the dropped list is loaded")
driver.find_element(By.ID, "expand").click()
wait.until(lambda d: state() == "expanded")
driver.find_element(By.ID, "download-copy").click()
check(downloaded("dropped_exp.fds") == native_run(sample, sample_list, False)[2],
      "the copy from dropped files is the native one")
if os.environ.get("WEB_SCREENSHOT"):
    driver.save_screenshot(os.environ["WEB_SCREENSHOT"].replace(".png", "-dropped.png"))
drop(sample, "second.fds")
wait.until(lambda d: state() == "image")
check(chosen_names("list") == "",
      "a new image clears the list input, whose list belonged to the image before")

# A size typed in the table gives the list a user would write.
print("case: a size typed in the table")
open_page()
load(sample, None)
first = driver.find_element(By.CSS_SELECTOR, "#file-1-0 input.size")
first.send_keys(Keys.ENTER)
check(driver.switch_to.active_element == driver.find_element(By.CSS_SELECTOR,
                                                             "#file-1-1 input.size"),
      "Enter moves on to the next size")
size = driver.find_element(By.CSS_SELECTOR, "#file-1-2 input")
size.clear()
size.send_keys("1A00")
check(driver.find_element(By.CSS_SELECTOR, "#file-1-2 .decimal").text == "6656",
      "the decimal size follows the typed one")
# The room in the side and on each loader are fdsinfo's for the copy.
copy = write("typed.fds", native_run(sample, b";1\r\n2,1A00\r\n;9\r\n", False)[2])
told = fdsinfo_says(copy)
told_room = re.search(r"room left: (.*?) bytes", told).group(1)
check(hardware_lines(1) == native_hardware_lines(told)[1] and
      room_of(1)[0] == told_room,
      f"the side's room and each loader's are fdsinfo's for the copy: {room_of(1)} "
      f"{hardware_lines(1)} {told!r}")
driver.find_element(By.ID, "expand").click()
wait.until(lambda d: state() == "expanded")
driver.find_element(By.ID, "download-list").click()
check(downloaded("sample_exp.txt") == b";1\r\n2,1A00\r\n;9\r\n",
      "the list made from the table is the one a user writes")
check(driver.find_element(By.ID, "console-note").is_displayed(),
      "a sentence under the console says what its first line is")
# A size past the side's room moves every figure by the same growth.
before = [int(figure.split()[0], 16) for figure in room_of(1)]
chars = driver.find_element(By.CSS_SELECTOR, "#file-1-1 input")
chars.clear()
chars.send_keys("FFFF")
after = [int(figure.split()[0], 16) for figure in room_of(1)]
check([b - a for a, b in zip(after, before)] == [0xFFFF - 0x2000] * 4 and after[0] < 0,
      f"the room in the side and on each loader follow the same sizes: {before} then "
      f"{after}")
chars.clear()
chars.send_keys("2000")
table = driver.find_element(By.CSS_SELECTOR, "#sides section table")
width_before = table.size["width"]
size.clear()
size.send_keys("100")
check(table.size["width"] == width_before,
      "the table keeps its width when a problem text appears")
check(driver.find_element(By.CSS_SELECTOR, "#problem-1-2").text ==
      "Side 1, file 2: listed size 100 (256) is below the stored size 1800 (6144); files can only grow",
      "a size below the stored one is refused at once with the console tool's reason")
check(not driver.find_element(By.ID, "expand").is_enabled(), "Expand is then disabled")
size.clear()
size.send_keys("1A 00")
check(driver.find_element(By.ID, "why").text ==
      "Expand is disabled: Side 1, file 2 (MAIN): \"1A 00\" is no size: character 3 is a "
      "blank, not a hexadecimal digit", "a size that is no number is named by its row")
check(driver.find_element(By.CSS_SELECTOR, "#problem-1-2").text.startswith(
    "\"1A 00\" is no size"), "and shown in its row")
check(driver.find_element(By.ID, "console").text == "",
      "the console shows no run naming a line of a list the user never saw")
check("refused" in driver.find_element(By.ID, "file-1-2").get_attribute("class"),
      "the row turns to its refused colour")
# Enter in the last size box expands.
size.clear()
size.send_keys("1A00")
driver.execute_script("document.body.dataset.state = 'image'")
driver.find_element(By.CSS_SELECTOR, "#file-2-1 input.size").send_keys(Keys.ENTER)
wait.until(lambda d: state() in ("expanded", "refused"))
check(state() == "expanded", "Enter in the last size box expands")
