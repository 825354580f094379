"""Part of tests/web_test.py's one session in the browser: the release of a
copy (its patches, its .qd and its figures, each compared with fdsinfo's),
the run's warnings where they belong, and a patch loaded or dropped in place
of a list. Its cases run as web_test.py imports it."""
import hashlib
import zlib

from web_inputs import many
from web_sample import sample, sample_dir, sample_list
from web_support import *  # noqa: F401,F403: the page, the browser and the checks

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
                        "md5": hashlib.md5(part).hexdigest(),
                        "sha1": hashlib.sha1(part).hexdigest(),
                        "sha256": hashlib.sha256(part).hexdigest()}
            shown = {row: figures[which, row, column] for row in expected}
            check(shown == expected, f"{name}: the {which}'s figures, {column}, are "
                  f"hashlib's and zlib's: {shown} {expected}")
        native_lines = dict(line.split(": ", 1) for line in
                            fdsinfo_run("--hash", path).stdout.decode().splitlines()
                            if ": " in line)
        page_lines = {}
        for row in ("size", "crc32", "md5", "sha1", "sha256"):
            page_lines[row] = figures[which, row, "whole"]
            page_lines[f"headerless-{row}"] = figures[which, row, "headerless"]
        md5sum = subprocess.run(["md5sum", path], capture_output=True, text=True).stdout
        check(md5sum.split()[0] == figures[which, "md5", "whole"],
              f"{name}: the {which}'s MD5 is md5sum's: {md5sum!r}")
        check(all(native_lines[key] == value for key, value in page_lines.items()),
              f"{name}: the {which}'s figures are fdsinfo --hash's: {page_lines} "
              f"{native_lines}")
    if axe_source and header:
        found = axe_violations()
        check(found == [], f"axe-core finds nothing serious with the release showing: {found}")
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(overflow <= 0, f"{name}: the figures leave the page as wide as the window: {overflow}")
    # A figure's Copy control copies it, or selects it where no clipboard is.
    driver.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": address.rstrip("/"),
        "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    copy = driver.find_element(By.CSS_SELECTOR, "#hashes-copy tr.md5 td.whole button.copy")
    copy.click()
    wait.until(lambda d: copy.text in ("Copied", "Selected"))
    taken = (driver.execute_async_script(
        "navigator.clipboard.readText().then(arguments[0], () => arguments[0](''))")
        if copy.text == "Copied" else driver.execute_script("return String(getSelection())"))
    check(taken == figures["copy", "md5", "whole"],
          f"{name}: the Copy control gives the figure: {copy.text} {taken!r}")
    # At 420 px each figure keeps to one line, in its own block.
    driver.set_window_size(420, 900)
    lines = driver.execute_script("""
        return [...document.querySelectorAll('table.hashes td code')].map((code) =>
          [code.textContent, code.getClientRects().length,
           code.getBoundingClientRect().height]);""")
    overflow = driver.execute_script(
        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
    check(lines and all(rects == 1 and height < 40 for _, rects, height in lines) and
          overflow <= 0, f"{name}: no figure wraps at 420 px, nothing scrolls sideways: "
          f"{overflow} {lines[:3]}")
    driver.set_window_size(1100, 900)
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
# Dropped on the page, a BPS or a UPS patch is applied as a loaded one is,
# and gives the copy it was made for.
fix_ups = os.path.join(sample_dir, "sample-fix.ups")
check(fdsinfo_run("--patch", sample, sample_copy, fix_ups).returncode == 0,
      "fdsinfo --patch makes the UPS patch")
for patch, dropped_name in ((fix, "dropped.bps"), (fix_ups, "dropped.ups")):
    open_page()
    load(sample, None)
    drop(patch, dropped_name)
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-applied"))
    check(chosen_names("list") == dropped_name and
          driver.find_element(By.ID, "apply-status").text.endswith(
              f"{dropped_name} applied to sample.fds"),
          f"a dropped patch ({dropped_name}) is applied to the image: "
          + driver.find_element(By.ID, "apply-status").text)
    driver.find_element(By.ID, "download-patched").click()
    check(downloaded("sample_patched.fds") == open(sample_copy, "rb").read(),
          f"{dropped_name} gives the copy it was made for")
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
