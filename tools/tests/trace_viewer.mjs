// Opens a Trace Event file in the trace engine of the browsers' performance
// panel (npm's @paulirish/trace_engine, in the folder the first argument
// names) and prints what it made of it, as JSON: each thread's name, its
// events, and its outermost events with the names of those nested in them.
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const [folder, file] = process.argv.slice(2);
const engineFolder = path.join(folder, 'node_modules', '@paulirish', 'trace_engine');
const main = JSON.parse(fs.readFileSync(path.join(engineFolder, 'package.json'), 'utf8')).main;
const Trace = await import(pathToFileURL(path.join(engineFolder, main)).href);

// The engine measures boxes as a page does; outside a browser it needs this.
globalThis.DOMRect ??= class {
  constructor(x = 0, y = 0, width = 0, height = 0) {
    Object.assign(this, {x, y, width, height});
  }
};
// Debian 12's Node.js (18) lacks this, which the engine uses.
Array.prototype.toSorted ??= function(compare) {
  return [...this].sort(compare);
};

const events = JSON.parse(fs.readFileSync(file, 'utf8')).traceEvents;
const model = Trace.TraceModel.Model.createWithAllHandlers();
await model.parse(events);
const data = model.parsedTrace().data;
const threads = [];
for (const [pid, process] of data.Renderer.processes) {
  for (const [tid, thread] of process.threads) {
    threads.push({
      pid, tid, name: thread.name, entries: thread.entries.length,
      roots: [...thread.tree.roots].map(node => [node.entry.name, node.entry.ts, node.entry.dur,
                                                 [...node.children].map(child => child.entry.name)]),
    });
  }
}
console.log(JSON.stringify({threads, bounds: data.Meta.traceBounds}));
