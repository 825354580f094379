#!/usr/bin/python3
"""The web page in headless Chromium, compared byte for byte with the native
expander: for each case it uploads an image and a list, presses Expand, and
compares the console text and the downloaded copy with what build/expander
prints and writes for the same answers. The cases are in web_expansion.py,
web_inputs.py, web_release.py, web_files.py, web_edits.py and web_layout.py: one session in
the browser,
run in that order as this script imports them.

    tests/web_test.py SOURCE_DIR WEB_BUILD NATIVE_EXPANDER
"""
import gzip

import web_support
from web_support import *  # noqa: F401,F403: the page, the browser and the checks
from web_sample import sample, sample_dir

try:
    # The cases, a part of the session in each file, run as they are imported.
    from web_expansion import (browser_ms, frames, large_browser_ms, large_native_ms,
                               large_release_ms, native_ms)
    import web_inputs  # noqa: F401
    import web_release  # noqa: F401
    import web_files  # noqa: F401
    import web_edits  # noqa: F401
    import web_layout  # noqa: F401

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

    # The pictures of the page in doc/, made from the page as it is: a real
    # image with one file grown, expanded and released, at 1280 and 420 px.
    if os.environ.get("WEB_PICTURES") and os.path.isdir(images):
        for width, name in ((1280, "web-page.png"), (420, "web-page-420.png")):
            driver.set_window_size(width, 900)
            open_page()
            load(os.path.join(images, "ca65-example.fds"), None)
            box = driver.find_element(By.CSS_SELECTOR, "#file-1-0 input.size")
            box.clear()
            box.send_keys("1800")
            driver.find_element(By.ID, "expand").click()
            wait.until(lambda d: state() == "expanded")
            wait_release()
            driver.execute_script("window.scrollTo(0, 0)")
            full_page_shot(os.path.join(os.environ["WEB_PICTURES"], name), width)
        driver.set_window_size(1100, 900)

    check_contract()
    check(contract_seen == set(contract["objects"]),
          f"every object the contract describes was read in the page: {sorted(contract_seen)}")
    check(missing == [], f"the browser asked for nothing the page lacks: {missing}")
    served = sorted(os.path.relpath(os.path.join(top, name), web_build)
                    for top, _, names in os.walk(web_build) for name in names)
    check(served == sorted(["index.html", "page.js", "core.js", "state.js", "loading.js", "markup.js",
                            "picture.js", "table.js", "verdict.js", "release.js",
                            "files.js", "style.css", "favicon.svg", "LICENSE",
                            "fds_expander.js", "fds_expander.wasm",
                            "noble-hashes/legacy.js", "noble-hashes/_md.js",
                            "noble-hashes/utils.js", "noble-hashes/LICENSE",
                            "fflate/browser.js", "fflate/LICENSE"]),
          f"the folder served holds the page's own files only: {served}")
    wasm_bytes = open(os.path.join(web_build, "fds_expander.wasm"), "rb").read()
    wasm = len(gzip.compress(wasm_bytes, compresslevel=9))
    print(f"wasm size: {len(wasm_bytes)} bytes, {wasm} compressed with gzip -9 "
          f"({wasm / 1000:.0f} KB; at most 180 KB)")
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
    check(wasm <= 180_000, f"the wasm is at most 180 KB compressed with gzip -9: {wasm} bytes")
finally:
    driver.quit()
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)

print(f"web: {web_support.passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
