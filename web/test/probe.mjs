import puppeteer from 'puppeteer-core';
const [url, out, ...steps] = process.argv.slice(2);
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'] });
const page = await browser.newPage();
await page.setViewport({ width: 1152, height: 648 });
const t0 = Date.now();
page.on('console', (m) => console.log(((Date.now() - t0) / 1000).toFixed(1), m.text()));
page.on('pageerror', (e) => console.log('pageerror:', e.message));
await page.goto(url, { waitUntil: 'load' });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let n = 0;
for (const s of steps) {
  const [kind, a, b, c] = s.split(':');
  if (kind === 'wait') await sleep(Number(a));
  if (kind === 'tap') { await page.mouse.click(Number(a), Number(b)); }
  if (kind === 'hold') { await page.mouse.move(Number(a), Number(b)); await page.mouse.down(); await sleep(Number(c)); await page.mouse.up(); }
  if (kind === 'shot') { await page.screenshot({ path: `${out}-${n++}.png` }); console.log('shot', n - 1); }
}
console.log(JSON.stringify(await page.evaluate(() => window.fishPage)));
await browser.close();
