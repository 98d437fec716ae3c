// Running strategies as the trader's machine carries them: SimServer's demo
// with STRATEGIES (1000) more strategies of its running mix
// (`simserver --run-strategies`), the real program logged in as trader with
// "Exec strategies" open in Chromium. Prints how long SimServer took to
// listen and the program to list them all, then over SECONDS (20) each
// process's share of a core, its memory (resident now and at its peak) and
// the page's frames per second.
// Run: cmake --build <build> --target bench_strategies_browser
//
// Measured (Release, 8 cores shared with other builds, 5 runs each, 20 s):
// before, the program 1.03-1.05 cores (its UI thread always busy: the
// order packets of the strategies summed every own volume again and the
// orders form walked its grids for its labels at each of them), 273-345 MB
// resident, the page 60 frames/s, SimServer 0.20-0.25 cores; after, the
// program 0.46-0.57 cores, 70-73 MB, the page 40-46 frames/s, SimServer
// 0.34-0.44 cores: the program keeps up, so SimServer's strategies send
// more (about 1,250 orders a second, each an order, its statuses and
// often a trade), and the page gets every change of its order grids.
// With rows added off the page until a window takes them, windows marking
// only the rows they let go of and rows back told to the grid directly
// (5 runs each, interleaved, load 6-17 with other builds): the program
// 0.31-0.73 cores against 0.39-1.02 before, 67-72 MB against 68-78 MB,
// the page 34-46 frames/s against 33-46; the old orders and trades lists
// keep their last 50 rows, and the program's memory stays flat (69.9 MB
// from 20 s to 100 s).
// With Orders & trades hearing of its lists once a turn, rows joining their
// grid whole as one change, positions kept as hints, and rows off the page
// built without cells (71 % of the orders rows leave before any page takes
// them) (5 runs each, interleaved, load 6-13 with other builds): the program
// 0.27-0.46 cores against 0.43-0.70 before, 60-63 MB against 67-73 MB, the
// page 37-42 frames/s against 39-45 (the page's own layout and paint of the
// three lists, 0.6 of its main thread, is what holds it there), SimServer
// 0.30-0.45 cores against 0.28-0.44.
// With Orders & trades and the strategy list holding only a few rows beyond
// their panes on the page ("rowmargin": the page's layout had run over
// every row it held of the three order lists, ~3,000 objects, 37-90 ms,
// at each batch) (5 pairs, interleaved, load 0.4-2): the page 56-60
// frames/s against 36-42 before, the program 0.24-0.30 cores against
// 0.30-0.33, 58-60 MB against 60-61, SimServer 0.23-0.28 against 0.24-0.25.
// With each strategy view asking its order's margin at most once a loop
// turn and with one ask in flight (7 pairs, interleaved, load 4-13): the
// program 0.23-0.30 cores against 0.26-0.33 before, SimServer 0.21-0.27
// against 0.25-0.30, the page 54-59 frames/s against 52-58; margin asks
// (counted in 10 s of two pairs) 1,070-1,140 a second against 1,400-2,480.
// With SimServer's step making its packets in the memory of those already
// sent, the margin answers' thread woken only for an earlier answer and the
// running strategies taken again only when they change (5 pairs,
// interleaved, the same program, load 4.5-5.5): SimServer 0.19-0.24 cores
// (median 0.21) against 0.20-0.29 (median 0.27).
// With the packets of a poll read over by the next poll wherever their type
// stands in the list (a store keeps what a shorter poll leaves over), maps
// read into the nodes they held, numbers read without the locale path and
// a strategy's figures looking each name up once (3 pairs, interleaved, load
// 5-7 with other builds): the program 0.20-0.27 cores against 0.27-0.29,
// 60-63 MB against 59-60, the page 56-59 frames/s against 56-57; the
// connection thread took 820 samples in 12 s against 916 (perf), the list's
// decode 0.31-0.35 us a packet against 0.45-0.48 and 2.3 allocations against 10.9
// (packets_bench, BM_DecodeStrategyBatches).
// All three together, with the attacks' mends (5 pairs, interleaved, load
// 1.1-2.8): SimServer 0.18-0.22 cores against 0.25-0.28, the program
// 0.23-0.28 against 0.27-0.31, 59-61 MB against 58-60, the page 57-59
// frames/s against 59-60.
// With one-way calls queued together leaving in one write (the server
// serving every request one read took in), Orders & trades' lists taking a
// turn's new orders after the turn (an order gone within it never gets a
// row), strategies found through a hashed index (5 pairs, interleaved, load
// 1.1-2.1, 10:28-10:35 UTC): the program 0.107-0.127 cores against
// 0.118-0.144, SimServer 0.117-0.139 against 0.115-0.138, 58-62 MB against
// 58-60, the page 60 frames/s in both; the program's sendto calls 118-129
// a second against 1,116-1,298. The load itself changes with the hour: the
// demo's nearest options expire at 23:00 today, and at 08:30 UTC the same
// tree before these changes took 0.22-0.28 (program) and 0.19-0.23
// (SimServer): compare runs of one sitting only.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, openDesktop, until } from '../../tests/Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow } from '../../tests/Colvane/Support/browser/program.mjs';

const STRATEGIES = Number(process.env.STRATEGIES || 1000);
const SECONDS = Number(process.env.SECONDS || 20);
const round = (x, places = 1) => Math.round(x * 10 ** places) / 10 ** places;
const cpuSeconds = pid => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
};
// Resident memory now and at its peak, in MB.
const memory = pid => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = name => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))[1]);
  return { residentMB: round(kb('VmRSS') / 1024), peakMB: round(kb('VmHWM') / 1024) };
};
const ended = child => new Promise(resolve => child.on('exit', (code, signal) => resolve(signal ?? code)));
async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const done = ended(child);
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
  await done;
  clearTimeout(timer);
}

const data = mkdtempSync(join(tmpdir(), 'colvane-strategies-bench-'));
const [port, listPort] = [await freePort(), await freePort()];
const started = performance.now();
const server = spawn(process.env.SIMSERVER_EXE, ['--demo', data, '--port', String(port), '--list-port',
  String(listPort), '--seed', '30', '--run-strategies', String(STRATEGIES)], { stdio: ['ignore', 'pipe', 'inherit'] });
let program;
let browser;
try {
  await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', d => { out += d; if (/^listening on \d+$/m.test(out)) resolve(); });
    ended(server).then(code => reject(new Error(`simserver ended (${code}): ${out}`)));
  });
  const listenMs = performance.now() - started;

  const env = { ...process.env, XDG_DATA_HOME: data,
    COLVANE_SERVER_LIST_URL: `http://127.0.0.1:${listPort}/requestsrv` };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  program = spawn(process.env.COLVANE_EXE, ['--datapath', data, '--no-browser'], { stdio: ['ignore', 'ignore', 'pipe'], env });
  const url = await new Promise((resolve, reject) => {
    let err = '';
    program.stderr.on('data', d => {
      err += d;
      const m = err.match(/Colvane is shown at (\S+)/);
      if (m) resolve(m[1]);
    });
    ended(program).then(code => reject(new Error(`colvane ended (${code}): ${err}`)));
  });
  browser = await launchBrowser();
  const { page, errors } = await openDesktop(browser, url, { width: 1920, height: 1080 });
  await login(page, data, 'trader');
  const loggedIn = performance.now();
  const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
  await until('Exec strategies enabled', () => open.isEnabled(), 60000);
  await open.click();
  const list = page.locator('.cv-dock-group', { has: page.locator('#strategies') }).locator('#strategies');
  await list.waitFor({ timeout: 60000 });
  // Every strategy listed: the list's rows, held on the page or not.
  const listed = () => list.evaluate(t => t.__cvRows ? t.__cvRows.total : t.querySelectorAll('tr.stg').length);
  await until(`${STRATEGIES} strategies listed`, async () => (await listed()) >= STRATEGIES, 180000);
  const listedMs = performance.now() - loggedIn;
  await page.waitForTimeout(3000);

  await page.evaluate(() => {
    const F = window.__frames = { frames: 0, running: true };
    const count = () => { F.frames++; if (F.running) requestAnimationFrame(count); };
    requestAnimationFrame(count);
  });
  // TRACE=<file> records the page's own trace over the measured seconds.
  if (process.env.TRACE) await browser.startTracing(page, { path: process.env.TRACE, screenshots: false });
  const cpu0 = [cpuSeconds(server.pid), cpuSeconds(program.pid)];
  const t0 = performance.now();
  await page.waitForTimeout(SECONDS * 1000);
  if (process.env.TRACE) await browser.stopTracing();
  const seconds = (performance.now() - t0) / 1000;
  const cpu1 = [cpuSeconds(server.pid), cpuSeconds(program.pid)];
  const frames = await page.evaluate(() => { window.__frames.running = false; return window.__frames.frames; });
  const result = {
    strategies: STRATEGIES,
    listed: await listed(),
    simserverListenMs: Math.round(listenMs),
    listedAfterLoginMs: Math.round(listedMs),
    simserver: { cpuCores: round((cpu1[0] - cpu0[0]) / seconds, 3), ...memory(server.pid) },
    program: { cpuCores: round((cpu1[1] - cpu0[1]) / seconds, 3), ...memory(program.pid) },
    framesPerSecond: round(frames / seconds),
    pageErrors: errors.length,
  };
  console.log(JSON.stringify(result, null, 2));
  writeFileSync(join(artifacts, `strategies-bench-${STRATEGIES}.json`), JSON.stringify(result, null, 2));
  await page.screenshot({ path: join(artifacts, `strategies-bench-${STRATEGIES}.png`) });
  await page.close();
} finally {
  await browser?.close();
  if (program) await stop(program);
  await stop(server);
  rmSync(data, { recursive: true, force: true });
}
