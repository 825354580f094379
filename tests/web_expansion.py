"""Part of tests/web_test.py's one session in the browser: the sample, with
a header and refused, and the real images expanded by the page and by the
native expander alike; an image of 600 sides, its release and a keystroke in
its table timed. Its cases run as web_test.py imports it."""
from web_sample import sample, sample_list
from web_support import *  # noqa: F401,F403: the page, the browser and the checks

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
