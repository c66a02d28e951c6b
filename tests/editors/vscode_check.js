// Drives qel-lsp with VS Code's protocol libraries (vscode-jsonrpc and
// vscode-languageserver-protocol): initialize, didOpen, hover, a ranged
// change in UTF-16 units, symbols, shutdown and exit; the server must end
// with status 0.
// Usage: node vscode_check.js SERVER FILE.qv (the packages on NODE_PATH).
'use strict';
const cp = require('child_process');
const path = require('path');
const fs = require('fs');
const p = require('vscode-languageserver-protocol/node');

const [server, file] = process.argv.slice(2);
if (!server || !file) {
  console.error('usage: node vscode_check.js SERVER FILE.qv');
  process.exit(2);
}

function check(cond, what) {
  if (!cond) throw new Error(what);
}

async function main() {
  const proc = cp.spawn(server, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const conn = p.createProtocolConnection(
    new p.StreamMessageReader(proc.stdout), new p.StreamMessageWriter(proc.stdin));
  const published = [];
  let onPublish = () => {};
  conn.onNotification(p.PublishDiagnosticsNotification.type, (params) => {
    published.push(params);
    onPublish();
  });
  conn.listen();

  const uri = 'file://' + path.resolve(file);
  const init = await conn.sendRequest(p.InitializeRequest.type, {
    processId: process.pid,
    rootUri: 'file://' + path.dirname(path.resolve(file)),
    capabilities: {},
    workspaceFolders: null,
  });
  check(init.capabilities.hoverProvider === true, 'hoverProvider');
  check(init.capabilities.textDocumentSync === p.TextDocumentSyncKind.Full, 'textDocumentSync');
  check(init.serverInfo && init.serverInfo.name === 'qel-lsp', 'serverInfo');
  await conn.sendNotification(p.InitializedNotification.type, {});

  const firstPublish = new Promise((resolve) => { onPublish = resolve; });
  const text = fs.readFileSync(file, 'utf8');
  await conn.sendNotification(p.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'qel', version: 1, text },
  });
  await firstPublish;
  check(published[0].uri === uri && Array.isArray(published[0].diagnostics), 'publishDiagnostics');

  // Hover on "add" in its call on line 6 ("  x := add(1, 2)").
  const hover = await conn.sendRequest(p.HoverRequest.type, {
    textDocument: { uri }, position: { line: 5, character: 8 },
  });
  check(hover && hover.contents.kind === 'markdown', 'hover kind');
  check(hover.contents.value === 'func add(a int, b int) int', 'hover text: ' + JSON.stringify(hover));

  // A string with an astral character before the call: positions after it
  // are in UTF-16 units, as the library counts them ("add" moves from 7 to
  // 14; in bytes it would be 16).
  await conn.sendNotification(p.DidChangeTextDocumentNotification.type, {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: { start: { line: 5, character: 7 }, end: { line: 5, character: 7 } },
      text: '"\u{1F600}" + ' }],
  });
  const moved = await conn.sendRequest(p.DefinitionRequest.type, {
    textDocument: { uri }, position: { line: 5, character: 15 },
  });
  check(moved && moved.uri === uri && moved.range.start.line === 0, 'definition after the edit: ' +
    JSON.stringify(moved));

  const syms = await conn.sendRequest(p.DocumentSymbolRequest.type, { textDocument: { uri } });
  check(Array.isArray(syms) && syms.length === 2 && syms[0].name === 'add', 'symbols: ' + JSON.stringify(syms));

  const unknown = await conn.sendRequest('qel/unknown', {}).then(() => null, (e) => e);
  check(unknown && unknown.code === p.ErrorCodes.MethodNotFound, 'unknown method');

  await conn.sendRequest(p.ShutdownRequest.type);
  await conn.sendNotification(p.ExitNotification.type);
  const end = await exited;
  conn.dispose();
  check(end.code === 0 && end.signal === null, 'server ended with ' + JSON.stringify(end));
  console.log('vscode check: initialize, didOpen, hover, didChange, definition, symbols, shutdown passed');
}

main().then(() => process.exit(0), (e) => {
  console.error('vscode check: ' + e.message);
  process.exit(1);
});
