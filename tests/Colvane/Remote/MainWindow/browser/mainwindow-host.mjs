// The main window's test host (colvane_main_window_test_host) for the browser
// tests: started on a data folder, it prints its page's address; run(line) asks
// it to run a process; stop() ends it (and removes the folder it made itself).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { limit } from '../../../../Platform/Display/browser/host.mjs';

// data: the folder to use (kept on stop); without it a new one named by prefix.
export async function startMainWindowHost({ pass, data, prefix = 'colvane-main-window-', args = [] }) {
  const own = !data;
  if (own) data = mkdtempSync(join(tmpdir(), prefix));
  const forms = process.env.COLVANE_FORMS ? ['--forms', process.env.COLVANE_FORMS] : [];
  const child = spawn(process.env.COLVANE_DISPLAY_HOST, [...forms, '--data', data, '--pass', pass, ...args],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  let ended = false;
  const exited = new Promise(resolve => child.on('exit', code => { ended = true; resolve(code); }));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', d => {
      out += d;
      const m = out.match(/URL (\S+)/);
      if (m) resolve(m[1]);
    });
    exited.then(code => reject(new Error(`the host ended (${code}) before it listened`)));
    setTimeout(() => reject(new Error('the host printed no URL')), limit(60000)).unref();
  });
  return {
    url,
    data,
    exited,
    get ended() { return ended; },
    cert: join(data, 'xdg', 'ORVE', 'Colvane', 'trader.pem'),
    run(line) { child.stdin.write(line + '\n'); },
    async stop() {
      if (!ended) child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), limit(15000));
      await exited;
      clearTimeout(timer);
      if (own) rmSync(data, { recursive: true, force: true });
    },
  };
}
