#!/usr/bin/python3
"""Confirms a device sign-in as the artist does: loads the sign-in page in headless Chromium and
clicks Confirm, keeping pictures of the page before and after.
  confirm-sign-in.py URL PAGE_PNG DONE_PNG PROFILE_DIR"""
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import WebDriverWait

url, page_png, done_png, profile = sys.argv[1:5]
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=720,460",
                 "--user-data-dir=" + profile):
    options.add_argument(argument)
browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    browser.get(url)
    WebDriverWait(browser, 30).until(expected_conditions.element_to_be_clickable((By.ID, "confirm")))
    browser.save_screenshot(page_png)
    browser.find_element(By.ID, "confirm").click()
    WebDriverWait(browser, 30).until(expected_conditions.presence_of_element_located((By.ID, "done")))
    browser.save_screenshot(done_png)
    print("confirmed")
finally:
    browser.quit()
