"""What tests/web_test.py drives the page with: the page served on
127.0.0.1 from WEB_BUILD, headless Chromium with the contract check of the
core's replies, the native programs beside NATIVE_EXPANDER to compare with,
and the count of checks. Importing it starts all of that, from the command
line web_test.py was given."""
import base64
import http.server
import json
import os
import re
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PROMPTS = ("Vantrel.\nOriginal game file:Expand copy of game file as:"
           "List of files to be expanded:"
           "Add .fds header if not on original (1=yes, anything else=no)?")

source_dir, web_build, native = (os.path.abspath(a) for a in sys.argv[1:4])
images = os.environ.get("SHARED_IMAGES_DIR") or os.path.realpath(
    os.path.join(source_dir, "..", "shared", "images"))
work = tempfile.mkdtemp(prefix="web-test-")
downloads = os.path.join(work, "downloads")
os.makedirs(downloads)
failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("FAILED:", what)


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def native_run(image, list_bytes, header, list_name="list.txt"):
    """The console text from the length line on, the status and the copy, with
    the files named as the user's files are: the page's messages name them so."""
    folder = tempfile.mkdtemp(dir=work)
    name = os.path.basename(image)
    shutil.copy(image, os.path.join(folder, name))
    with open(os.path.join(folder, list_name), "wb") as f:
        f.write(list_bytes)
    copy_name = os.path.splitext(name)[0] + "_exp.fds"
    started = time.perf_counter()
    run = subprocess.run([native] + (["--header"] if header else []) + [name, copy_name, list_name],
                         cwd=folder, capture_output=True)
    milliseconds = (time.perf_counter() - started) * 1000
    console = run.stdout.decode("latin-1")
    copy_path = os.path.join(folder, copy_name)
    copy = open(copy_path, "rb").read() if os.path.exists(copy_path) else None
    return console, run.returncode, copy, milliseconds


def downloaded(name):
    """The bytes of a finished download, waiting for it as long as for the page
    (a loaded machine can take many seconds to save one)."""
    path = os.path.join(downloads, name)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            data = open(path, "rb").read()
            os.remove(path)
            return data
        time.sleep(0.02)
    return None


missing = []  # what the browser asked for and the server lacks


class Quiet(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=web_build, **kwargs)

    def log_request(self, code="-", size="-"):
        if str(code) != "200" and str(code) != "304":
            missing.append(f"{self.path} {code}")

    def log_message(self, *args):
        pass


server = socketserver.TCPServer(("127.0.0.1", 0), Quiet)
threading.Thread(target=server.serve_forever, daemon=True).start()
address = f"http://127.0.0.1:{server.server_address[1]}/"

options = webdriver.ChromeOptions()
for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
    options.add_argument(flag)
options.binary_location = "/usr/bin/chromium"
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                       {"behavior": "allow", "downloadPath": downloads})
# A guard against a page that never gets there, not a measure of speed: a
# loaded machine can take many seconds over the module's first call.
wait = WebDriverWait(driver, 60)
driver.set_script_timeout(60)

# Every reply of the core that one of the page's scripts parses is checked
# against the JSON's description, web/page_contract.json, field by field, and
# every field a script reads of it must be one the description declares. The
# page's scripts are its modules: every web/*.js but the check itself and
# core_calls.js, which is built into fds_expander.js and parses no reply.
with open(os.path.join(source_dir, "web", "page_contract.json")) as f:
    contract = json.load(f)
PAGE_SCRIPTS = sorted(name for name in os.listdir(os.path.join(source_dir, "web"))
                      if name.endswith(".js")
                      and name not in ("page_contract_check.js", "core_calls.js"))
with open(os.path.join(source_dir, "web", "page_contract_check.js")) as f:
    CONTRACT_CHECK = (f.read().replace("PAGE_CONTRACT;", json.dumps(contract) + ";")
                      .replace("PAGE_SCRIPTS;", json.dumps(PAGE_SCRIPTS) + ";"))


def check_contract():
    """Adds the faults the contract check found in the page now open."""
    found = driver.execute_script(
        "return window.pageContract ? "
        "[[...window.pageContract.seen], window.pageContract.faults] : null")
    if found:
        contract_seen.update(found[0])
        for fault in dict.fromkeys(found[1]):
            check(False, f"the core's reply and the page's reading keep to the contract: {fault}")


def contract_check_on():
    return driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                  {"source": CONTRACT_CHECK})["identifier"]


contract_seen = set()
contract_script = contract_check_on()


def state():
    return driver.find_element(By.TAG_NAME, "body").get_attribute("data-state")


def open_page():
    check_contract()
    driver.get(address)
    wait.until(lambda d: state() == "ready")


def load(image, list_path):
    driver.find_element(By.ID, "image").send_keys(image)
    wait.until(lambda d: state() == "image")
    if list_path:
        body = driver.find_element(By.TAG_NAME, "body")
        driver.execute_script("arguments[0].dataset.state = 'loading list'", body)
        driver.find_element(By.ID, "list").send_keys(list_path)
        wait.until(lambda d: state() == "image")


def fdsinfo_says(*args, cwd=None):
    """What the fdsinfo built beside the native expander prints."""
    return subprocess.run([os.path.join(os.path.dirname(native), "fdsinfo"), *args], cwd=cwd,
                          capture_output=True, text=True).stdout


def frame_after(script):
    """Milliseconds from running SCRIPT (an input dispatched) to the next
    painted frame and the task after it: what the user waits for."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const started = performance.now();
        (new Function(arguments[0]))();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - started), 0));
    """, script)


def axe_violations():
    """The serious and critical violations axe-core finds in the page now."""
    if not axe_source:
        return None
    driver.execute_script(axe_source)
    found = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {resultTypes: ['violations']}).then((result) => done(
            result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
                .map((v) => `${v.id} (${v.impact}): ${v.help}: ` +
                     v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join('; '))));
    """)
    return found


axe_path = os.environ.get("AXE_CORE", "")
axe_source = open(axe_path).read() if axe_path and os.path.exists(axe_path) else ""


def full_page_shot(path, width):
    """A screenshot of the whole page at WIDTH px into PATH."""
    height = int(driver.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]["height"])
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": min(height, 8000), "deviceScaleFactor": 1, "mobile": False})
    data = driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})["data"]
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def pick_contents(row, path):
    """Presses the Replace… control of ROW and picks the file at PATH, as the
    file chooser it opens would."""
    driver.find_element(By.CSS_SELECTOR, f"{row} button.replace").click()
    driver.find_element(By.ID, "contents-picker").send_keys(path)


def room_of(side):
    """The room left in a side and on each loader of real hardware, as the
    page shows them: "c41e (50206)" each."""
    part = driver.find_element(By.ID, f"side-{side}")
    text = part.find_element(By.CSS_SELECTOR, ".room").text
    loaders = [re.search(r": ([^:]*?) bytes$", item.text).group(1)
               for item in part.find_elements(By.CSS_SELECTOR, "ul.hardware li")]
    return [re.search(r"Room left in the side: (.*?) bytes", text).group(1)] + loaders


def hardware_lines(side):
    """The lines of the room on real hardware the page shows for a side."""
    return [item.text for item in
            driver.find_elements(By.CSS_SELECTOR, f"#side-{side} ul.hardware li")]


def native_hardware_lines(table):
    """The same lines of each side in fdsinfo's table TABLE, by side number."""
    sides = {}
    side = 0
    for line in table.split("\n"):
        found = re.match(r"Side ([0-9a-f]+):", line)
        if found:
            side = int(found.group(1), 16)
            sides[side] = []
        elif re.match(r"    \S.*: -?[0-9a-f]+ \(-?\d+\) bytes$", line) and side:
            sides[side].append(line.strip())
    return sides


def fdsinfo_run(*args, cwd=None):
    """The fdsinfo built beside the native expander, run: its status, standard
    output and standard error."""
    return subprocess.run([os.path.join(os.path.dirname(native), "fdsinfo"), *args], cwd=cwd,
                          capture_output=True)


def wait_release():
    """Waits until the release of the copy just made shows, hashes and all."""
    wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-release")
               == "ready")


def hash_figures():
    """The figures the page shows, by table ("image", "copy"), row ("size",
    "crc32", "md5", "sha1", "sha256") and column ("whole", "headerless")."""
    figures = {}
    for which in ("image", "copy"):
        table = driver.find_element(By.ID, f"hashes-{which}")
        for row in ("size", "crc32", "md5", "sha1", "sha256"):
            for column in ("whole", "headerless"):
                figures[which, row, column] = table.find_element(
                    By.CSS_SELECTOR, f"tr.{row} td.{column} code").get_attribute("textContent")
    return figures


def chosen_names(input_id):
    """The names of the files a file input holds, which is what it shows."""
    return driver.execute_script(
        "return [...document.getElementById(arguments[0]).files].map((f) => f.name).join()",
        input_id)


def drop(path, name):
    """Drops the file at PATH, named NAME, on the page, as a file manager would."""
    with open(path, "rb") as f:
        data = list(f.read())
    driver.execute_script("""
        const held = new DataTransfer();
        held.items.add(new File([new Uint8Array(arguments[0])], arguments[1]));
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: held, bubbles: true,
                                                            cancelable: true}));
    """, data, name)


def expand_case(name, image, list_bytes, header=False, expect_refusal=False):
    print(f"case: {name}")
    open_page()
    list_path = write(f"{name}.txt", list_bytes)
    load(image, list_path)
    if header:
        driver.find_element(By.ID, "header").click()
    console, status, copy, native_ms = native_run(image, list_bytes, header, f"{name}.txt")
    button = driver.find_element(By.ID, "expand")
    if expect_refusal:
        check(status == 1, f"{name}: the native run refuses")
        check(not button.is_enabled(), f"{name}: Expand is disabled")
        check(driver.execute_script("return document.getElementById('console').textContent")
              == "", f"{name}: the console box stays empty before Expand is pressed")
        shown = driver.execute_script(
            "return document.getElementById('refused-console').textContent")
        check(shown == console, f"{name}: the refusal run's lines, on request, are the native "
              f"ones: {shown!r} != {console!r}")
        refusal = console.rstrip("\n").split("\n")[-1]
        check(driver.find_element(By.ID, "why").text == f"Expand is disabled: {refusal}",
              f"{name}: the button says why it is disabled")
        check(not driver.find_element(By.ID, "downloads").is_displayed(),
              f"{name}: no download is offered")
        return None
    check(status == 0, f"{name}: the native run succeeds")
    button.click()
    wait.until(lambda d: state() in ("expanded", "refused"))
    check(state() == "expanded", f"{name}: the page expands")
    shown = driver.execute_script("return document.getElementById('console').textContent")
    check(shown == console, f"{name}: the console lines are the native ones")
    stem = os.path.splitext(os.path.basename(image))[0]
    driver.find_element(By.ID, "download-copy").click()
    check(downloaded(f"{stem}_exp.fds") == copy, f"{name}: the downloaded copy is the native one")
    driver.find_element(By.ID, "download-list").click()
    check(downloaded(f"{stem}_exp.txt") == list_bytes, f"{name}: the list it used is offered")
    return native_ms
