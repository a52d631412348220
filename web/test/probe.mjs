import puppeteer from 'puppeteer-core';
const [url, out, ...steps] = process.argv.slice(2);
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage();
await page.setViewport({ width: 1152, height: 648 });
page.on('console', (m) => console.log(m.text()));
await page.goto(url, { waitUntil: 'load' });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let n = 0;
for (const s of steps) {
  const [kind, a, b] = s.split('|');
  if (kind === 'wait') await sleep(Number(a));
  if (kind === 'tap') await page.mouse.click(Number(a), Number(b));
  if (kind === 'type') await page.keyboard.type(a);
  if (kind === 'key') await page.keyboard.press(a);
  if (kind === 'shot') await page.screenshot({ path: `${out}-${n++}.png` });
}
await browser.close();
