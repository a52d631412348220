// The web build in a real browser: Debian's Chromium, headless, driven through puppeteer-core. A visitor
// logs in, enters the first room, quick start seats him, a touch held on the sea fires until the store
// books a catch for him; then the coins the page shows must equal his balance in the store; an account
// registered with text typed into the page, and the player's files kept over a reload. Each step's
// picture is compared with the off-screen desktop client's picture of the same step (taken beforehand
// by the caller into --reference) within a tolerance: the sea's fish, the bots and the visitor's
// number differ between two runs, the screens must not.
//
//   node play-test.mjs --page URL --database FILE --reference DIR --out DIR [--chromium PATH]
//
// Prints one line per step, the figures as "figure NAME VALUE", and ends with "N passed, N failed".
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const need of ['page', 'database', 'reference', 'out'])
  if (!args[need]) { console.error(`play-test: --${need} is missing`); process.exit(2); }
fs.mkdirSync(args.out, { recursive: true });

// Canvas pixels of the steps (the design area is 1152 x 648, y down here).
const VISITOR = [575, 617], FIRST_ROOM = [190, 300], QUICK_START = [155, 255], SEA = [600, 300];
const REGISTER = [575, 569], ACCOUNT_BOX = [615, 163], PASSWORD_BOX = [615, 248], REGISTER_BUTTON = [575, 553];
// The largest mean difference of a step's picture from the desktop's, in 0..1 per channel.
const TOLERANCE = { login: 0.01, rooms: 0.02, tables: 0.03, sea: 0.12 };

const results = [];
const check = (name, ok, detail) => {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
};
const figure = (name, value) => console.log(`figure ${name} ${value}`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Polls `probe` until it returns a true value; time-outs only end a step that hangs.
async function until(what, probe, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
    await sleep(100);
  }
}
const store = (sql) => execFileSync('sqlite3', ['-readonly', args.database, sql], { encoding: 'utf8' }).trim();

const asRoot = process.getuid?.() === 0;
const browser = await puppeteer.launch({
  executablePath: args.chromium || '/usr/bin/chromium',
  headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', ...(asRoot ? ['--no-sandbox'] : [])],
});
const log = [];
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1152, height: 648 });
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('pageerror: ' + e.message));
  const call = (fn, ...a) => page.evaluate((f, x) => Module['_' + f](...x), fn, a);

  // Pixels of a step against the desktop's, compared in a canvas of the page itself (a second tab
  // would send the game's tab to the background, where the browser stops its frames).
  async function compare(step) {
    const shot = path.join(args.out, `${step}.png`);
    await page.screenshot({ path: shot });
    const reference = path.join(args.reference, `${step}.png`);
    if (!fs.existsSync(reference)) return check(`${step}: picture`, false, `no reference ${reference}`);
    const diff = await page.evaluate(async (a, b) => {
      const load = async (b64) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        return ctx.getImageData(0, 0, c.width, c.height);
      };
      const [x, y] = [await load(a), await load(b)];
      if (x.width !== y.width || x.height !== y.height) return 1;
      let sum = 0;
      for (let i = 0; i < x.data.length; i += 4)
        for (let k = 0; k < 3; ++k) sum += Math.abs(x.data[i + k] - y.data[i + k]);
      return sum / (x.width * x.height * 3 * 255);
    }, fs.readFileSync(shot, 'base64'), fs.readFileSync(reference, 'base64'));
    figure(`difference_${step}`, diff.toFixed(4));
    check(`${step}: like the desktop's picture`, diff <= TOLERANCE[step], `mean difference ${diff.toFixed(4)}, at most ${TOLERANCE[step]}`);
  }

  const navigated = Date.now();
  await page.goto(args.page, { waitUntil: 'load' });
  const marks = await until('the login scene', () => page.evaluate(() => window.fishPage?.firstFrame && window.fishPage), 60);
  check('the page loads and draws the login scene', true);
  figure('page_load_to_login_scene_ms', Math.round(marks.firstFrame));
  figure('page_start_to_main_ms', Math.round(marks.started));
  figure('navigation_to_login_scene_wall_ms', Date.now() - navigated);
  await sleep(1500);
  await compare('login');

  await page.mouse.click(...VISITOR);
  const user = await until('the visitor login', () => call('fish_user_id'), 30);
  check('a visitor logs in', user > 0, `user ${user}`);
  await sleep(1500);
  await compare('rooms');

  await page.mouse.click(...FIRST_ROOM);
  await until('the room login', () => log.some((l) => l.includes('RoomLayer')), 30);
  await sleep(2000);
  await compare('tables');

  await page.mouse.click(...QUICK_START);
  await sleep(5000);
  await compare('sea');

  const catches = () => Number(store(`select count(*) from ledger where user_id=${user} and kind='catch'`));
  const before = catches();
  await page.mouse.move(...SEA);
  await page.mouse.down();
  await sleep(3000);
  // The busy sea: what the page's thread spends on a frame, and the frames the browser managed.
  const frames = await page.evaluate(() => new Promise((done) => {
    let n = 0;
    const t0 = performance.now();
    const tick = () => (++n, performance.now() - t0 < 2000 ? requestAnimationFrame(tick) : done(n / ((performance.now() - t0) / 1000)));
    requestAnimationFrame(tick);
  }));
  figure('sea_frame_work_mean_ms', (await call('fish_frame_ms', 0)).toFixed(2));
  figure('sea_frame_work_longest_ms', (await call('fish_frame_ms', 1)).toFixed(2));
  figure('sea_frames_per_second', frames.toFixed(1));
  let caught = false;
  try {
    await until('a catch', () => catches() > before, 90);
    caught = true;
  } catch (e) {
    console.log(e.message);
  }
  await page.mouse.up();
  check('a touch held on the sea catches a fish', caught);
  const sounds = await page.evaluate(() => window.fishAudio.started);
  check("the game's sounds go to the page's audio", sounds > 0, `${sounds} started`);
  await page.screenshot({ path: path.join(args.out, 'catch.png') });

  // Once nothing is under way, the bar's coins are the store's balance.
  let shown = -1, booked = -2;
  try {
    await until('the coins to settle', async () => {
      shown = await call('fish_own_coins');
      booked = Number(store(`select score from accounts where user_id=${user}`));
      return (await call('fish_coins_settled')) && shown === booked;
    }, 30);
  } catch (e) {
    console.log(e.message);
  }
  check("the page's coins equal the store's balance", shown === booked, `page ${shown}, store ${booked}`);

  // An account registered through the page's text field, then the player's files outlive the page:
  // every file of the writable folder comes back the same (this installation's identifier, the
  // options, the saved accounts).
  await page.reload({ waitUntil: 'load' });
  await until('the login scene again', () => page.evaluate(() => window.fishPage?.firstFrame), 60);
  await sleep(1000);
  const account = 'web' + Date.now().toString(36);
  await page.mouse.click(...REGISTER);
  await sleep(1000);
  await page.mouse.click(...ACCOUNT_BOX);
  await page.keyboard.type(account);
  await page.mouse.click(...PASSWORD_BOX);
  await page.keyboard.type('secret12');
  await page.mouse.click(...REGISTER_BUTTON);
  const registered = await until('the registration', async () => {
    const id = await call('fish_user_id');
    return id > 0 && id !== user && id;
  }, 30);
  check('an account registered with text typed into the page logs in', registered > 0,
        store(`select account from accounts where user_id=${registered}`));
  const files = () => page.evaluate(() => {
    const out = {};
    for (const f of Module.FS.readdir('/fishing'))
      if (f !== '.' && f !== '..') out[f] = Array.from(Module.FS.readFile('/fishing/' + f)).join(',');
    return out;
  });
  const kept = await files();
  await page.evaluate(() => new Promise((done) => Module.FS.syncfs(false, done)));
  await page.reload({ waitUntil: 'load' });
  await until('the login scene again', () => page.evaluate(() => window.fishPage?.firstFrame), 60);
  const back = await files();
  const names = Object.keys(kept).sort();
  check("the page's files are kept in the browser's storage",
        ['machine.id', 'list.data', 'UserDefault.xml'].every((f) => names.includes(f)) &&
        names.every((f) => back[f] === kept[f]), names.join(' '));
} catch (e) {
  check('the round', false, e.message);
} finally {
  fs.writeFileSync(path.join(args.out, 'console.log'), log.join('\n') + '\n');
  await browser.close();
}
const failed = results.filter((r) => !r).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
