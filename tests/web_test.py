#!/usr/bin/python3
"""The web page in headless Chromium, compared byte for byte with the native
expander: for each case it uploads an image and a list, presses Expand, and
compares the console text and the downloaded copy with what build/expander
prints and writes for the same answers.

    tests/web_test.py SOURCE_DIR WEB_BUILD NATIVE_EXPANDER
"""
import hashlib
import zlib

import web_support
from web_support import *  # noqa: F401,F403: the page, the browser and the checks

sample_dir = os.path.join(work, "sample")
os.makedirs(sample_dir)
subprocess.run([os.path.join(os.path.dirname(native), "make_sample"), sample_dir], check=True)
sample = os.path.join(sample_dir, "sample.fds")
sample_list = open(os.path.join(sample_dir, "expand.txt"), "rb").read()

try:
    open_page()
    native_ms = expand_case("sample", sample, sample_list)
    browser_ms = driver.find_element(By.TAG_NAME, "body").get_attribute("data-expand-ms")
    expand_case("sample with a header added", sample, sample_list, header=True)
    expand_case("refused list", sample, b";1\r\n2,100\r\n;9\r\n", expect_refusal=True)
    expand_case("bad entry", sample, b";1\r\n2 = 1A00\r\n;9\r\n", expect_refusal=True)
    real = {
        "ca65-example.fds": b";1\r\n0,800\r\n;9\r\n",
        "audio-test-db.fds": b";1\r\n1,200\r\n;9\r\n",
        "famistudio-fds-template.fds": b";1\r\n0,1600\r\n;9\r\n",
        "famistudio-fds-patched.fds": b";1\r\n6,300\r\n;9\r\n",
    }
    if os.path.isdir(images):
        for name, list_bytes in real.items():
            expand_case(name, os.path.join(images, name), list_bytes)
            # The summary is fdsinfo's first two lines, naming the file as chosen.
            told = fdsinfo_says(name, cwd=images)
            check(driver.find_element(By.ID, "summary").text == ". ".join(told.split("\n")[:2]),
                  f"{name}: the summary says what fdsinfo says first: "
                  f"{driver.find_element(By.ID, 'summary').text!r} {told!r}")
    elif os.environ.get("REQUIRE_SHARED_IMAGES"):
        check(False, f"no folder {images}")
    else:
        print(f"skipped the real images: no folder {images}")

    # A large image: 600 sides of four files, one file of side 1 grown.
    large = os.path.join(work, "large.fds")
    with open(large, "wb") as out:
        for _ in range(600):
            side = bytearray(b"\x01*NINTENDO-HVC*" + bytes(41) + b"\x02\x04")
            for index in range(4):
                side += bytes([3, index, index]) + b"FILE%d   " % index + b"\x00\x60\x00\x20\x00"
                side += b"\x04" + bytes((i * 7 + index) % 255 + 1 for i in range(0x2000))
            out.write(bytes(side) + bytes(65500 - len(side)))
    # Timed without the contract check in the way.
    check_contract()
    driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                           {"identifier": contract_script})
    large_native_ms = expand_case("600 sides", large, b";1\r\n2,2100\r\n;9\r\n")
    # Over 16 MiB, the copy has no IPS patch: the page says why, as
    # fdsinfo --patch does, and offers the BPS patch.
    wait_release()
    large_release_ms = driver.find_element(By.TAG_NAME, "body").get_attribute("data-release-ms")
    write("large_exp.fds", native_run(large, b";1\r\n2,2100\r\n;9\r\n", False)[2])
    told = fdsinfo_run("--patch", "large.fds", "large_exp.fds", "large.ips", cwd=work)
    said = driver.find_element(By.ID, "ips-refusal").text
    check(told.returncode == 1 and told.stderr.decode() == f"fdsinfo: {said}\n" and
          not driver.find_element(By.ID, "download-ips").is_displayed() and
          driver.find_element(By.ID, "download-bps").is_displayed(),
          f"600 sides: the IPS patch's refusal is fdsinfo --patch's: {said!r} {told.stderr!r}")
    large_browser_ms = driver.find_element(By.TAG_NAME, "body").get_attribute("data-expand-ms")
    # A keystroke in a size box, timed from the input to the next painted
    # frame, at 300 and 600 sides; and the load of 600 sides to a table that
    # takes keys. Printed beside the native run, not asserted.
    frames = []
    for count in (300, 600):
        image = large if count == 600 else os.path.join(work, "large300.fds")
        if count == 300:
            with open(large, "rb") as f, open(image, "wb") as out:
                out.write(f.read(300 * 65500))
        native_ms = min(native_run(image, b";1\r\n2,2100\r\n;9\r\n", False)[3]
                        for _ in range(3))
        open_page()
        load(image, None)
        load_ms = float(driver.find_element(By.TAG_NAME, "body").get_attribute("data-load-ms"))
        times = []
        for i, size in enumerate(("2100", "2200", "21", "2300", "2400")):
            # A side in the middle of the image that a list can name.
            times.append(frame_after(
                f"const box = document.querySelector('#file-{min(count // 2, 200)}-1 input.size');"
                f"box.value = '{size}'; box.dispatchEvent(new Event('input', {{bubbles: true}}));"))
        check(driver.find_element(By.CSS_SELECTOR, f"#file-{min(count // 2, 200)}-1 .decimal").text ==
              str(0x2400), f"{count} sides: the keystrokes reach the row")
        frames.append((count, sorted(times)[len(times) // 2], max(times), native_ms, load_ms))
    driver.get("about:blank")
    contract_script = contract_check_on()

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
        check(driver.find_element(By.CSS_SELECTOR, "#problem-1-5").text.startswith(
            "lies in free space"), "the counted file in free space says so in its row")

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
        summary = driver.find_element(By.ID, "summary").text
        check(summary.startswith(said), f"{name}: the page says what it is not: {summary!r}")
        check(driver.find_element(By.ID, "why").text == "Expand is disabled: the file chosen "
              "under \u201c1. The image\u201d is not one it can expand.",
              f"{name}: the Expand hint says why it is off, pointing to the reason")
        page_text = driver.find_element(By.TAG_NAME, "body").text
        check(page_text.count(summary) == 1, f"{name}: the reason shows once")

    # A file that is no image is answered at once, in a line.
    print("case: 50 MB of random bytes")
    noise = write("noise.bin", os.urandom(50_000_000))
    open_page()
    started = time.monotonic()
    driver.find_element(By.ID, "image").send_keys(noise)
    wait.until(lambda d: state() == "unreadable")
    seconds = time.monotonic() - started
    summary = driver.find_element(By.ID, "summary").text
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
    wait.until(lambda d: state() == "expanded")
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
    told = driver.find_element(By.ID, "summary").text + driver.find_element(By.ID, "why").text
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

    # The release of a copy: its patches, applied to the loaded image by
    # fdsinfo --apply, give the copy; its .qd is fdsinfo --to-qd's; each
    # file's figures are hashlib's and zlib's, whole and without the header,
    # and fdsinfo --hash's but for the MD5 the browser lacks.
    release_cases = [("the sample, a header added", sample, sample_list, True)]
    if os.path.isdir(images):
        release_cases.append(("famistudio-fds-patched.fds",
                              os.path.join(images, "famistudio-fds-patched.fds"),
                              b";1\r\n6,300\r\n;9\r\n", False))
    for name, image, list_bytes, header in release_cases:
        print(f"case: the release of {name}")
        open_page()
        load(image, write("release.txt", list_bytes))
        check(not driver.find_element(By.ID, "release").is_displayed(),
              f"{name}: no release before a copy is made")
        if header:
            driver.find_element(By.ID, "header").click()
        driver.find_element(By.ID, "expand").click()
        wait.until(lambda d: state() == "expanded")
        wait_release()
        stem = os.path.splitext(os.path.basename(image))[0]
        driver.find_element(By.ID, "download-copy").click()
        copy = downloaded(f"{stem}_exp.fds")
        check(copy == native_run(image, list_bytes, header)[2], f"{name}: the copy is the native one")
        copy_path = write(f"{stem}_exp.fds", copy)
        for kind in ("bps", "ips"):
            if kind == "ips" and header:
                # No IPS patch adds a header: the page says fdsinfo --patch's sentence.
                refusal = driver.find_element(By.ID, "ips-refusal").text
                check(not driver.find_element(By.ID, "download-ips").is_displayed() and
                      refusal.startswith("An IPS patch cannot add an image header, as ") and
                      refusal.endswith(", or make a .bps patch, whose checksums tell the two "
                                       "dumps apart"),
                      f"{name}: no IPS patch, and --patch's sentence: {refusal!r}")
                continue
            driver.find_element(By.ID, f"download-{kind}").click()
            patch = write(f"page.{kind}", downloaded(f"{stem}_exp.{kind}"))
            applied = os.path.join(work, f"applied-{kind}.fds")
            told = fdsinfo_run("--apply", patch, image, applied)
            check(told.returncode == 0 and open(applied, "rb").read() == copy,
                  f"{name}: the page's {kind} patch, applied by fdsinfo --apply to the image, "
                  f"gives the page's copy: {told.stderr!r}")
            os.remove(applied)
        driver.find_element(By.ID, "download-qd").click()
        qd = downloaded(f"{stem}_exp.qd")
        native_qd = os.path.join(work, "native.qd")
        told = fdsinfo_run("--to-qd", copy_path, native_qd)
        check(told.returncode == 0 and qd == open(native_qd, "rb").read(),
              f"{name}: the page's .qd is fdsinfo --to-qd's of the copy: {told.stderr!r}")
        os.remove(native_qd)
        figures = hash_figures()
        for which, path in (("image", image), ("copy", copy_path)):
            data = open(path, "rb").read()
            headerless = data[16:] if data[:4] == b"FDS\x1a" else data
            for column, part in (("whole", data), ("headerless", headerless)):
                expected = {"size": str(len(part)), "crc32": f"{zlib.crc32(part):08x}",
                            "sha1": hashlib.sha1(part).hexdigest(),
                            "sha256": hashlib.sha256(part).hexdigest()}
                shown = {row: figures[which, row, column] for row in expected}
                check(shown == expected, f"{name}: the {which}'s figures, {column}, are "
                      f"hashlib's and zlib's: {shown} {expected}")
            native_lines = dict(line.split(": ", 1) for line in
                                fdsinfo_run("--hash", path).stdout.decode().splitlines()
                                if ": " in line)
            page_lines = {}
            for row in ("size", "crc32", "sha1", "sha256"):
                page_lines[row] = figures[which, row, "whole"]
                page_lines[f"headerless-{row}"] = figures[which, row, "headerless"]
            check(all(native_lines[key] == value for key, value in page_lines.items()),
                  f"{name}: the {which}'s figures are fdsinfo --hash's: {page_lines} "
                  f"{native_lines}")
        check("fdsinfo --hash" in driver.find_element(By.ID, "no-md5").text and
              driver.find_element(By.ID, "no-md5").is_displayed(),
              f"{name}: the page says it has no MD5, and where to get it")
        if axe_source and header:
            found = axe_violations()
            check(found == [], f"axe-core finds nothing serious with the release showing: {found}")
        # The release goes with its copy: a size changed takes it away.
        box = driver.find_element(By.CSS_SELECTOR, "#file-1-0 input.size")
        box.send_keys("0")
        check(not driver.find_element(By.ID, "release").is_displayed(),
              f"{name}: a changed size takes the release of the copy before it away")

    # The run's warnings show where they belong, in the run's words: a side
    # over a loader's room under the side's room, a grown file's load range
    # in its row.
    print("case: the run's warnings")
    warned = b";1\r\n2,D000\r\n;9\r\n"
    folder = tempfile.mkdtemp(dir=work)
    shutil.copy(sample, os.path.join(folder, "sample.fds"))
    with open(os.path.join(folder, "warned.txt"), "wb") as f:
        f.write(warned)
    run = subprocess.run([native, "sample.fds", "copy.fds", "warned.txt"], cwd=folder,
                         capture_output=True)
    said = [line[len("expander: warning: "):] for line in run.stderr.decode().splitlines()
            if line.startswith("expander: warning: ") and "fdsinfo --check" not in line]
    open_page()
    load(sample, write("warned.txt", warned))
    shown = [driver.find_element(By.CSS_SELECTOR, "#side-1 .side-hardware").text,
             driver.find_element(By.ID, "problem-1-2").text]
    check(run.returncode == 0 and len(said) == 2 and shown == said,
          f"the side's and the file's warnings are the run's: {shown} {said}")
    check("warned" in driver.find_element(By.ID, "problem-row-1-2").get_attribute("class") and
          driver.find_element(By.ID, "expand").is_enabled(),
          "a warning leaves the file and the run as they are")

    # A patch loaded in place of a list is applied to the image, with
    # fdsinfo --apply's checks: the patched image for this image, its
    # sentence for another.
    print("case: a patch loaded in place of a list")
    sample_copy = write("sample_copy.fds", native_run(sample, sample_list, False)[2])
    fix = os.path.join(sample_dir, "sample-fix.bps")
    check(fdsinfo_run("--patch", sample, sample_copy, fix).returncode == 0,
          "fdsinfo --patch makes the patch")
    open_page()
    load(sample, fix)
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-applied"))
    told = fdsinfo_run("--apply", "sample-fix.bps", "sample.fds", "sample_patched.fds",
                       cwd=sample_dir)
    wrote = told.stdout.decode().strip().replace("Wrote ", "Made ", 1)
    check(driver.find_element(By.ID, "apply-status").text == wrote,
          f"the page says what it made as fdsinfo --apply does: "
          f"{driver.find_element(By.ID, 'apply-status').text!r} {wrote!r}")
    driver.find_element(By.ID, "download-patched").click()
    check(downloaded("sample_patched.fds") == open(sample_copy, "rb").read(),
          "the patched image is the copy the patch was made for")
    check(not driver.find_element(By.ID, "release-patches").is_displayed(),
          "no patches of a copy are offered before one is made")
    # Dropped on the page, a patch is applied as a loaded one is.
    open_page()
    load(sample, None)
    drop(fix, "dropped.bps")
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-applied"))
    check(chosen_names("list") == "dropped.bps" and
          driver.find_element(By.ID, "apply-status").text.endswith(
              "dropped.bps applied to sample.fds"),
          "a dropped patch is applied to the image: "
          + driver.find_element(By.ID, "apply-status").text)
    shutil.copy(fix, work)
    open_page()
    load(many, fix)
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-applied"))
    told = fdsinfo_run("--apply", "sample-fix.bps", "many.fds", "many_patched.fds", cwd=work)
    said = driver.find_element(By.ID, "apply-status").text
    check(told.returncode == 1 and told.stderr.decode() == f"fdsinfo: {said}\n" and
          said.startswith("Patch sample-fix.bps is for an image of CRC-32"),
          f"a patch for another image is refused with fdsinfo --apply's sentence: {said!r} "
          f"{told.stderr!r}")
    check(not driver.find_element(By.ID, "download-patched").is_displayed(),
          "and nothing is offered")

    # The sections in the order a user works: the image, then the new sizes
    # (a list, or the table), then Expand.
    print("case: the layout")
    driver.set_window_size(1280, 900)
    open_page()
    load(sample, None)
    check(driver.execute_script("""
        const sizes = document.querySelector('section[aria-labelledby=step-sizes]');
        const list = document.getElementById('list'), sides = document.getElementById('sides');
        return sizes.contains(sides) && sizes.contains(list) &&
            Boolean(list.compareDocumentPosition(sides) & Node.DOCUMENT_POSITION_FOLLOWING);"""),
          "the table is under the new sizes, behind the list input")
    check(not driver.execute_script(
        "return (document.getElementById('list').nextSibling.textContent || '').trim()"
        ".startsWith('.')"), "no stray full stop behind the list input")
    # The side's picture follows the typed sizes: the grown part, the limit's
    # mark, and the side's end once the files no longer fit.
    print("case: the picture of a side")
    size = driver.find_element(By.CSS_SELECTOR, "#file-1-2 input.size")
    size.clear()
    size.send_keys("1A00")
    titles = [t.get_attribute("textContent") for t in
              driver.find_elements(By.CSS_SELECTOR, "#side-1 svg.bar title")]
    check("what file 2 MAIN grows by: 200 (512) bytes" in titles,
          f"the picture shows what the file grows by: {titles}")
    loaders = ("a real disk by the format's typical gaps", "FDSKey", "FDSStick")
    check(len(driver.find_elements(By.CSS_SELECTOR, "#side-1 svg.bar line.limit")) == 3 and
          all(any(t.startswith(f"{name}: ends the side at") for t in titles) for name in loaders),
          f"each loader's room is marked: {titles}")
    # The marks' names do not overlap one another.
    boxes = driver.execute_script(
        "return [...document.querySelectorAll('#side-1 text.limit-name')].map((t) => {"
        "const r = t.getBoundingClientRect(); return [r.left, r.right, r.top, r.bottom]; })")
    check(all(a[1] <= b[0] or b[1] <= a[0] or a[3] <= b[2] or b[3] <= a[2]
              for i, a in enumerate(boxes) for b in boxes[i + 1:]),
          f"the marks' names do not overlap: {boxes}")
    legend = driver.find_element(By.CSS_SELECTOR, "#side-1 .legend").text
    check("grown by 200 (512)" in legend and "free" in legend,
          f"the picture's words say it too: {legend!r}")
    check(len(driver.find_elements(By.CSS_SELECTOR, "#side-1 line.side-end")) == 0,
          "no side end is drawn while the files fit")
    driver.find_element(By.CSS_SELECTOR, "#file-1-1 input.size").send_keys(Keys.BACKSPACE * 4,
                                                                           "FFFF")
    check(len(driver.find_elements(By.CSS_SELECTOR, "#side-1 line.side-end")) == 1,
          "a side that no longer fits shows where the side ends")
    check(driver.find_element(By.CSS_SELECTOR, "#side-1 h3").text == "Side 1: refused",
          "its heading says it is refused, in words")
    check("refused" in driver.find_element(By.CSS_SELECTOR, "#overview-bars g[data-side='1']")
          .get_attribute("class") and
          driver.find_element(By.CSS_SELECTOR, "#overview-text a").text == "side 1",
          "the overview's bar and words say side 1 is refused")
    # From the keyboard: the overview's link leads to the side's first size,
    # Tab from a size to its row's Replace… control.
    driver.execute_script("window.scrollTo(0, 0)")
    driver.find_element(By.CSS_SELECTOR, "#overview-text a").send_keys(Keys.ENTER)
    check(driver.switch_to.active_element ==
          driver.find_element(By.CSS_SELECTOR, "#file-1-0 input.size"),
          "the overview's link puts the focus in the side's first size")
    driver.switch_to.active_element.send_keys(Keys.TAB)
    check(driver.switch_to.active_element ==
          driver.find_element(By.CSS_SELECTOR, "#file-1-0 button.replace"),
          "Tab goes from a size to its row's Replace… control")
    if axe_source:
        found = axe_violations()
        check(found == [], f"axe-core finds nothing serious with a refused size: {found}")
    elif os.environ.get("AXE_CORE"):
        check(False, f"no axe-core at {os.environ['AXE_CORE']}")
    else:
        print("skipped the accessibility check: AXE_CORE names no axe.min.js")
    if axe_source:
        open_page()
        load(sample, os.path.join(sample_dir, "expand.txt"))
        found = axe_violations()
        check(found == [], f"axe-core finds nothing serious with a loaded list: {found}")

    if os.path.isdir(images):
        # A real image at 1280 px: one line per file, nothing clipped.
        print("case: a real image's table at 1280 px")
        open_page()
        load(os.path.join(images, "famistudio-fds-template.fds"), None)
        rows = driver.execute_script("""
            return [...document.querySelectorAll('#side-1 tr.file')].map((row) => {
              const cell = row.querySelector('td.contents').getBoundingClientRect();
              const button = row.querySelector('button.replace').getBoundingClientRect();
              return [row.getBoundingClientRect().height,
                      button.left >= cell.left && button.right <= cell.right,
                      row.querySelector('td.stored').getClientRects().length];
            });""")
        line = driver.execute_script(
            "return parseFloat(getComputedStyle(document.querySelector('#side-1 td.stored'))"
            ".lineHeight) || 20")
        check(rows and all(height < 2 * line + 12 for height, _, _ in rows),
              f"every file takes one line: {rows} (a line is {line} px)")
        check(all(inside for _, inside, _ in rows), "no Replace… control is clipped")
        stored = [cell.text for cell in driver.find_elements(By.CSS_SELECTOR, "#side-1 td.stored")]
        check("1452 (5202)" in stored, f"stored sizes read as 1452 (5202): {stored}")
        # Each side's room on every loader is the line of fdsinfo's table.
        table = native_hardware_lines(fdsinfo_says("famistudio-fds-template.fds", cwd=images))
        sides = {side: hardware_lines(side) for side in table}
        check(table and sides == table and all(len(lines) == 3 for lines in table.values()),
              f"each side's three rooms are fdsinfo's table's: {sides} {table}")
        if axe_source:
            found = axe_violations()
            check(found == [], f"axe-core finds nothing serious with a real image: {found}")

    # The sides at a glance: a bar per side leads to its side.
    print("case: the overview of 210 sides")
    open_page()
    load(many, None)
    bars = driver.find_elements(By.CSS_SELECTOR, "#overview-bars g.side-bar")
    check(len(bars) == 210, f"one bar per side: {len(bars)}")
    driver.execute_script("document.querySelector(\"#overview-bars g[data-side='150'] rect\")"
                          ".dispatchEvent(new MouseEvent('click', {bubbles: true}))")
    top = driver.execute_script(
        "return document.getElementById('side-150').getBoundingClientRect().top")
    check(abs(top) < 5, f"a bar clicked scrolls to its side ({top} px from the top)")
    check(driver.switch_to.active_element ==
          driver.find_element(By.CSS_SELECTOR, "#file-150-0 input.size"),
          "and puts the focus in its first size")

    # At 420 px a side of 22 files takes at most about two screens.
    print("case: 22 files at 420 px")
    driver.set_window_size(420, 900)
    twenty_two = os.path.join(work, "twenty-two.fds")
    with open(twenty_two, "wb") as out:
        side = bytearray(b"\x01*NINTENDO-HVC*" + bytes(41) + b"\x02\x16")
        for index in range(22):
            side += bytes([3, index, index]) + b"FILE%02d  " % index + b"\x00\x60\x00\x01\x00"
            side += b"\x04" + bytes(range(256))
        out.write(bytes(side) + bytes(65500 - len(side)))
    open_page()
    load(twenty_two, None)
    height = driver.execute_script(
        "return document.getElementById('side-1').getBoundingClientRect().height")
    check(height <= 2 * 900, f"the side takes at most two screens at 420 px: {height:.0f} px")
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(overflow <= 0, f"and nothing scrolls sideways ({overflow} px too wide)")
    driver.set_window_size(1100, 900)

    # Screenshots of a real image at 1280 and 420 px, before and after a
    # growth, the whole page.
    if os.environ.get("WEB_SHOTS") and os.path.isdir(images):
        for width in (1280, 420):
            driver.set_window_size(width, 900)
            open_page()
            load(os.path.join(images, "famistudio-fds-template.fds"), None)
            full_page_shot(os.path.join(os.environ["WEB_SHOTS"], f"{width}-before.png"), width)
            box = driver.find_element(By.CSS_SELECTOR, "#file-1-0 input.size")
            box.clear()
            box.send_keys("8000")
            driver.find_element(By.ID, "expand").click()
            wait.until(lambda d: state() == "expanded")
            full_page_shot(os.path.join(os.environ["WEB_SHOTS"], f"{width}-after.png"), width)
        driver.set_window_size(1100, 900)

    if os.environ.get("WEB_SCREENSHOT"):
        open_page()
        load(sample, os.path.join(sample_dir, "expand.txt"))
        driver.find_element(By.ID, "expand").click()
        wait.until(lambda d: state() == "expanded")
        driver.set_window_size(1100, 1500)
        driver.save_screenshot(os.environ["WEB_SCREENSHOT"])

    check_contract()
    check(contract_seen == set(contract["objects"]),
          f"every object the contract describes was read in the page: {sorted(contract_seen)}")
    check(missing == [], f"the browser asked for nothing the page lacks: {missing}")
    served = sorted(os.listdir(web_build))
    check(served == sorted(["index.html", "page.js", "core.js", "state.js", "loading.js", "markup.js",
                            "picture.js", "table.js", "verdict.js", "release.js",
                            "style.css", "favicon.svg", "LICENSE",
                            "fds_expander.js", "fds_expander.wasm"]),
          f"the folder served holds the page's own files only: {served}")
    wasm = os.path.getsize(os.path.join(web_build, "fds_expander.wasm"))
    print(f"wasm size: {wasm} bytes ({wasm / 1024:.0f} KiB; at most 480 KB)")
    print(f"expanding the sample: {browser_ms} ms in the browser (the module's call), "
          f"{native_ms:.2f} ms native (the whole process)")
    print(f"expanding 600 sides: {large_browser_ms} ms in the browser, {large_native_ms:.2f} ms "
          f"native: {float(large_browser_ms) / large_native_ms:.1f} times")
    print(f"making the release of 600 sides (the BPS patch, the IPS patch's refusal, the .qd and "
          f"the CRC-32 figures): {large_release_ms} ms in the browser (the module's call)")
    for count, median, worst, native_ms, load_ms in frames:
        print(f"a keystroke on {count} sides, to the next painted frame: {median:.1f} ms "
              f"(median of 5; worst {worst:.1f} ms), the native run {native_ms:.1f} ms: "
              f"{median / native_ms:.1f} times; loading to a usable table {load_ms:.0f} ms")
    # Built for speed (-O2), with the list check, the folder of files, the
    # names the page gives the core, the rooms on real hardware and the load
    # ranges, the release: both patch formats made and applied (built for
    # size), an IPS patch judged on both dumps, the .qd, and the names
    # checked for a swap.
    check(wasm < 480_000, "the wasm is under 480 KB")
finally:
    driver.quit()
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)

print(f"web: {web_support.passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
