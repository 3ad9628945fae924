#!/usr/bin/python3
"""The page in a real browser: Debian's chromium, headless, driven through Selenium.

Usage: browser_test.py WWW_FOLDER MAKE_SFW [SCREENSHOT]
  WWW_FOLDER  the page's static files (scripts/web builds them)
  MAKE_SFW    the native make-sfw tool, to encipher a small firmware image for the simulated servo
  SCREENSHOT  where to keep a picture of the page after the run (default: none)
"""
import functools
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

WWW, MAKE_SFW = sys.argv[1], sys.argv[2]
SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else None
FLAGS = ("--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking "
         "--disable-component-update --disable-sync --window-size=1280,800").split()

# Stands in for WebHID where the browser has none, and records every request for a device with
# whether it came with a user's click; installed before the page's own scripts run.
HID_RECORDER = """
(() => {
  window.hidRequests = [];
  if (!navigator.hid) {
    const fake = new EventTarget();
    fake.getDevices = () => Promise.resolve([]);
    fake.requestDevice = () => Promise.resolve([]);
    Object.defineProperty(Navigator.prototype, "hid", { get: () => fake });
  }
  const request = navigator.hid.requestDevice.bind(navigator.hid);
  navigator.hid.requestDevice = (options) => {
    window.hidRequests.push({ filters: options.filters, activation: navigator.userActivation.isActive });
    return Promise.resolve([]);
  };
})();
"""


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=WWW))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d/index.html" % cls.server.server_port
        cls.downloads = tempfile.mkdtemp(prefix="servoprog-downloads-")
        cls.profile = tempfile.mkdtemp(prefix="servoprog-chromium-")
        options = Options()
        options.binary_location = "/usr/bin/chromium"
        for flag in FLAGS + ["--user-data-dir=" + cls.profile]:
            options.add_argument(flag)
        options.add_experimental_option("prefs", {"download.default_directory": cls.downloads,
                                                  "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": cls.downloads})
        cls.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": HID_RECORDER})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()

    # ---- helpers -------------------------------------------------------------------------------
    def open_page(self, query=""):
        self.driver.get(self.base + query)
        self.wait_for(lambda: self.driver.execute_script("return !!(window.servoprogTimes || {}).ready"))

    def wait_for(self, condition, timeout=20, what="condition"):
        try:
            return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(lambda d: condition())
        except Exception:
            self.fail("timed out waiting for %s; log:\n%s" % (what, self.log_text()))

    def log_text(self):
        return self.driver.find_element(By.ID, "log").get_attribute("value")

    def wait_for_line(self, line, timeout=20):
        self.wait_for(lambda: line in self.log_text().split("\n"), timeout, repr(line))

    def wait_identified(self):
        """The servo is identified and its block shown once its name is in the servo information."""
        self.wait_for_line("Servo plug-in!")
        self.wait_for(lambda: "Servo Name: DS850" in self.driver.find_element(By.ID, "page-standard").text,
                      what="the servo's name")

    def idle(self):
        self.wait_for(lambda: not self.driver.execute_script("return document.body.classList.contains('busy')"),
                      what="the command to end")

    def click(self, element_id, shift=False):
        element = self.driver.find_element(By.ID, element_id)
        if shift:
            ActionChains(self.driver).key_down(Keys.SHIFT).click(element).key_up(Keys.SHIFT).perform()
        else:
            element.click()

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def angle(self):
        return int(self.driver.find_element(By.ID, "c-rztrAngle").get_attribute("value"))

    def clear_log(self):
        self.driver.execute_script("document.getElementById('log').value = ''")

    def press_on(self, element_id, key, times):
        element = self.driver.find_element(By.ID, element_id)
        for _ in range(times):
            element.send_keys(key)

    def choose_file(self, path):
        dialog = self.driver.find_element(By.ID, "openDialog")
        self.wait_for(lambda: dialog.get_attribute("open") is not None, what="the open dialog")
        self.driver.find_element(By.ID, "openFile").send_keys(path)
        self.click("openOk")

    # ---- the cases -------------------------------------------------------------------------------
    def test_read_change_write_read_again(self):
        self.open_page("?simulate=850")
        self.wait_identified()
        self.click("cmdRead")
        self.wait_for_line("Success read parameter!")
        self.idle()
        before = self.angle()
        # The slider is worked from the keyboard, as a person without a mouse would.
        self.press_on("c-rztrAngle", Keys.ARROW_RIGHT, 5)
        changed = before + 5
        self.wait_for(lambda: self.text("c-lbl2") == "Servo Angle: %d" % changed, what="the angle's caption")
        self.click("cmdWrite")
        self.wait_for_line("Success write parameter!")
        self.idle()
        self.press_on("c-rztrAngle", Keys.ARROW_LEFT, 9)
        self.wait_for(lambda: self.angle() == changed - 9, what="the slider moved away")
        self.clear_log()
        self.click("cmdRead")
        self.wait_for_line("Success read parameter!")
        self.idle()
        self.assertEqual(self.angle(), changed)
        self.assertEqual(self.text("c-lbl2"), "Servo Angle: %d" % changed)

    def test_save_and_open_a_parameter_file(self):
        self.open_page("?simulate=850")
        self.wait_identified()
        saved_angle = self.angle()
        self.click("cmdSave")
        name = self.driver.find_element(By.ID, "saveName")
        self.wait_for(lambda: name.is_displayed(), what="the save dialog")
        name.clear()
        name.send_keys("browser-test.svo")
        self.click("saveOk")
        self.idle()
        path = os.path.join(self.downloads, "browser-test.svo")
        self.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) == 95, what="the downloaded file")
        self.press_on("c-rztrAngle", Keys.ARROW_LEFT, 3)
        self.wait_for(lambda: self.angle() == saved_angle - 3, what="the slider moved away")
        self.click("cmdOpen")
        self.choose_file(path)
        self.idle()
        self.assertEqual(self.angle(), saved_angle)

    def test_a_file_of_the_wrong_size_is_refused_with_the_program_words(self):
        self.open_page("?simulate=850")
        self.wait_identified()
        wrong = os.path.join(self.downloads, "short.svo")
        with open(wrong, "wb") as f:
            f.write(bytes(22))
        self.click("cmdOpen")
        self.choose_file(wrong)
        self.wait_for_line("Incorrect config file,please check it.")

    def test_firmware_update_to_success(self):
        folder = tempfile.mkdtemp(prefix="servoprog-image-")
        text, image = os.path.join(folder, "image.txt"), os.path.join(folder, "update.sfw")
        records = [":10%04X00%s%02X" % (i * 16, "".join("%02X" % ((i + k) & 0xFF) for k in range(16)),
                                          (-(16 + (i * 16 >> 8) + (i * 16 & 0xFF) + sum((i + k) & 0xFF for k in range(16)))) & 0xFF)
                   for i in range(40)]
        with open(text, "w") as f:
            f.write("\r\n".join(["@1001DS850", "$0000"] + records + [":00000001FF"]) + "\r\n")
        subprocess.run([MAKE_SFW, text, image], check=True)
        self.open_page("?simulate=850")
        self.wait_identified()
        self.click("cmdUpf")
        self.choose_file(image)
        self.wait_for_line("Success Update!", timeout=60)
        self.idle()
        self.assertTrue(self.driver.find_element(By.ID, "progress").get_attribute("hidden") is not None)
        # The poll finds the servo afresh after the update.
        self.clear_log()
        self.wait_for_line("Servo plug-in!")

    def test_shift_read_with_the_access_word_shows_the_tuning_dialog(self):
        self.open_page("?simulate=850")
        self.wait_identified()
        self.driver.find_element(By.ID, "log").send_keys(Keys.END, "\ntidal")
        self.click("cmdRead", shift=True)
        tuning = self.driver.find_element(By.ID, "tuning")
        self.wait_for(lambda: tuning.is_displayed(), what="the tuning dialog")
        self.assertTrue(self.text("c-vglblLabel1").startswith("MinPower:"))
        self.click("tuningOk")
        self.wait_for(lambda: not tuning.is_displayed(), what="the tuning dialog to close")

    def test_connect_asks_for_the_adapter_only_from_a_click(self):
        self.open_page()
        time.sleep(0.5)
        self.assertEqual(self.driver.execute_script("return window.hidRequests"), [])
        self.assertEqual(self.text("indicatorText"), "No adapter")
        self.click("connect")
        self.wait_for(lambda: len(self.driver.execute_script("return window.hidRequests")) == 1, what="a request")
        request = self.driver.execute_script("return window.hidRequests[0]")
        self.assertTrue(request["activation"])
        self.assertEqual(request["filters"], [{"vendorId": 0x0471, "productId": 0x13AA}])

    def test_the_page_loads_nothing_from_elsewhere(self):
        self.open_page("?simulate=850")
        self.wait_identified()
        origins = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map((e) => new URL(e.name).origin)")
        self.assertTrue(all(origin == "http://127.0.0.1:%d" % self.server.server_port for origin in origins), origins)
        if SCREENSHOT:
            self.click("cmdRead")
            self.wait_for_line("Success read parameter!")
            self.idle()
            self.driver.save_screenshot(SCREENSHOT)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
