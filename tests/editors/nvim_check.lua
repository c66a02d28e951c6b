-- Drives Neovim's built-in LSP client against qel-lsp: start the server
-- for a .qv buffer, wait for initialization, ask for a hover, stop the
-- client and check that the server ended with status 0.
-- Environment: QEL_LSP_BIN (the server), QEL_FILE (a .qv file).
local bin = os.getenv("QEL_LSP_BIN")
local file = os.getenv("QEL_FILE")

local function fail(msg)
  io.stderr:write("nvim check: " .. msg .. "\n")
  vim.cmd("cquit 1")
end

if not bin or not file then fail("QEL_LSP_BIN and QEL_FILE must be set") end

vim.cmd("edit " .. vim.fn.fnameescape(file))
local buf = vim.api.nvim_get_current_buf()
local exit_code, exit_signal
local config = {
  name = "qel-lsp",
  cmd = { bin },
  root_dir = vim.fn.fnamemodify(file, ":p:h"),
  on_exit = function(code, signal)
    exit_code, exit_signal = code, signal
  end,
}

-- vim.lsp.start came with Neovim 0.8; older ones start and attach apart.
local id
if vim.lsp.start then
  id = vim.lsp.start(config, { bufnr = buf })
else
  id = vim.lsp.start_client(config)
  if id then vim.lsp.buf_attach_client(buf, id) end
end
if not id then fail("the client did not start") end

local ok = vim.wait(10000, function()
  local c = vim.lsp.get_client_by_id(id)
  return c ~= nil and c.initialized
end, 20)
if not ok then fail("the client was not initialized") end

local client = vim.lsp.get_client_by_id(id)
if not client.server_capabilities then
  -- Neovim 0.7 exposes the resolved capabilities under another name.
  client.server_capabilities = client.resolved_capabilities
end

-- Hover on "add" in its call on line 6 ("  x := add(1, 2)").
local params = {
  textDocument = { uri = vim.uri_from_bufnr(buf) },
  position = { line = 5, character = 8 },
}
local replies = vim.lsp.buf_request_sync(buf, "textDocument/hover", params, 10000)
local reply = replies and replies[id]
if not reply or reply.err then fail("no hover reply: " .. vim.inspect(replies)) end
local value = reply.result and reply.result.contents and reply.result.contents.value
if value ~= "func add(a int, b int) int" then fail("hover text: " .. vim.inspect(reply.result)) end

local syms = vim.lsp.buf_request_sync(buf, "textDocument/documentSymbol",
  { textDocument = { uri = vim.uri_from_bufnr(buf) } }, 10000)
local sreply = syms and syms[id]
if not sreply or sreply.err or #sreply.result ~= 2 or sreply.result[1].name ~= "add" then
  fail("symbols: " .. vim.inspect(syms))
end

-- stop() sends shutdown, then exit.
vim.lsp.stop_client(id)
if not vim.wait(10000, function() return exit_code ~= nil end, 20) then
  fail("the server did not end")
end
if exit_code ~= 0 or (exit_signal or 0) ~= 0 then
  fail(("the server ended with status %s, signal %s"):format(tostring(exit_code), tostring(exit_signal)))
end
io.stdout:write("nvim check: hover, symbols and shutdown passed\n")
vim.cmd("qall!")
