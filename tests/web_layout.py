"""Part of tests/web_test.py's one session in the browser: the page's layout,
the picture of a side, the keyboard and the accessibility checks, the
overview of 210 sides, and a side of 22 files at 420 px. Its cases run as
web_test.py imports it."""
from web_inputs import many
from web_sample import sample, sample_dir
from web_support import *  # noqa: F401,F403: the page, the browser and the checks

# The sections in the order a user works: the image, then the new sizes
# (a list, or the table), then Expand.
print("case: the layout")
driver.set_window_size(1280, 900)
open_page()
if axe_source:
    found = axe_violations()
    check(found == [], f"axe-core finds nothing serious on the empty page: {found}")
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
sizes = driver.execute_script(
    "return [...document.querySelectorAll('#side-1 text.limit-name')]"
    ".map((t) => parseFloat(getComputedStyle(t).fontSize))")
check(sizes and min(sizes) >= 12, f"the marks' names are at least 12 px: {sizes}")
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
    # Hexadecimal is upper case in the table, the size boxes and the picture.
    figures = stored + [box.get_attribute("value") for box in driver.find_elements(
        By.CSS_SELECTOR, "#side-1 input.size")] + [t.get_attribute("textContent") for t in
        driver.find_elements(By.CSS_SELECTOR, "#side-1 svg.bar title, #side-1 .legend")]
    check(all(not re.search(r"\b[0-9]*[a-f][0-9a-f]* \(\d+\)", f) for f in figures) and
          any(re.search(r"[A-F]", f) for f in figures),
          f"hexadecimal figures are upper case: {figures}")
    # The picture names every file that has room for its name, and each part
    # says what it is on keyboard focus.
    parts = driver.execute_script("""
        return [...document.querySelectorAll('#side-1 g.part-of')].map((g) => {
          const rect = g.querySelector('rect'), text = g.querySelector('text');
          return [rect.getAttribute('class'), rect.getBoundingClientRect().width,
                  text ? text.getBoundingClientRect().width : null,
                  text ? text.textContent : null, g.dataset.said];
        });""")
    named = [p for p in parts if "file" in p[0].split()]
    check(named and all(p[2] is not None and p[2] <= p[1] for p in named if p[1] >= 80) and
          all(p[2] is None or p[2] <= p[1] for p in parts),
          f"every file with room has its name, and no name runs out of its part: {parts}")
    driver.execute_script("document.querySelector('#side-1 g.part-of:nth-of-type(2)').focus()")
    said = driver.find_element(By.CSS_SELECTOR, "#side-1 .part-said").text
    check(said == parts[1][4] and said.startswith("file 0 "),
          f"a part focused says what it is under the bar: {said!r}")
    # One primary button, and file controls with the chosen name beside
    # their button, no gap between.
    check(len(driver.find_elements(By.CSS_SELECTOR, "button.primary")) == 1 and
          driver.find_element(By.CSS_SELECTOR, "button.primary").get_attribute("id") == "expand",
          "Expand is the page's one primary button")
    gap = driver.execute_script(
        "return document.getElementById('image-chosen').getBoundingClientRect().left - "
        "document.querySelector('label[for=image]').getBoundingClientRect().right")
    check(0 <= gap <= 16, f"the chosen image's name stands beside its button: {gap} px")
    # The page follows the system's dark preference, and passes the
    # accessibility check in it too.
    light = driver.execute_script("return getComputedStyle(document.body).backgroundColor")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    dark = driver.execute_script("return getComputedStyle(document.body).backgroundColor")
    check(light != dark, f"dark colours when the system prefers them: {light} {dark}")
    if axe_source:
        found = axe_violations()
        check(found == [], f"axe-core finds nothing serious in dark colours: {found}")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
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
