import sys, time, subprocess, tempfile, os
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
root = sys.argv[1]
port = 8765
srv = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "-d", root], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(0.5)
o = Options()
for f in "--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking --disable-component-update --disable-sync --window-size=1280,800".split():
    o.add_argument(f)
o.add_argument("--user-data-dir=" + tempfile.mkdtemp())
o.binary_location = "/usr/bin/chromium"
d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
try:
    d.get(f"http://127.0.0.1:{port}/index.html?simulate=850")
    time.sleep(2)
    print(d.find_element(By.ID, "log").get_attribute("value"))
    print(d.execute_script("return window.servoprogTimes"))
    for e in d.get_log("browser"): print(e)
    d.save_screenshot("/tmp/shot.png")
finally:
    d.quit(); srv.terminate()
