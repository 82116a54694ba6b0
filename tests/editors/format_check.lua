-- format_check.lua - Neovim (0.7 or later) as the editor server's client:
-- opens the scratch file given in the environment, starts `kelvra --lsp`
-- for it, formats the buffer through the server and writes it back, asks
-- for the folding ranges and the document symbols and writes them to
-- files, then types an IF block whose ENDIF is indented too far and a new
-- line, asks for the formatting on typing a new line and writes the lines
-- it leaves, and ends with the server's exit code. tests/editors/run
-- starts it and checks what it left.
--
--   KELVRA       the program
--   SCRATCH      the file to format
--   FOLDS_OUT    where the folding ranges go, one "START END KIND" a line
--   SYMBOLS_OUT  the symbols, one "NAME KIND START END" a line, children indented
--   TYPED_OUT    the last lines after typing, each between "|"
local kelvra = os.getenv('KELVRA')
local scratch = os.getenv('SCRATCH')
local folds_out = os.getenv('FOLDS_OUT')

local function fail(message)
  io.stderr:write('neovim: ' .. message .. '\n')
  vim.cmd('cquit 1')
end

vim.cmd('edit ' .. vim.fn.fnameescape(scratch))
local buffer = vim.api.nvim_get_current_buf()
local ready = false
local exit_code = nil
local id = vim.lsp.start_client({
  name = 'kelvra',
  cmd = { kelvra, '--lsp' },
  root_dir = vim.fn.fnamemodify(scratch, ':h'),
  on_init = function() ready = true end,
  on_exit = function(code) exit_code = code end,
  flags = { debounce_text_changes = 0 },
})
if not id then fail('the server did not start') end
vim.lsp.buf_attach_client(buffer, id)
if not vim.wait(10000, function() return ready end, 20) then fail('no answer to initialize') end
local client = vim.lsp.get_client_by_id(id)

-- Formatting: the edits applied to the buffer.
local params = vim.lsp.util.make_formatting_params({ tabSize = 3, insertSpaces = true })
local reply, err = client.request_sync('textDocument/formatting', params, 10000, buffer)
if not reply or reply.err then fail('formatting failed: ' .. vim.inspect(err or reply.err)) end
vim.lsp.util.apply_text_edits(reply.result or {}, buffer, client.offset_encoding or 'utf-16')
vim.cmd('write')

-- Folding ranges, as the server gives them.
reply = client.request_sync('textDocument/foldingRange',
  { textDocument = vim.lsp.util.make_text_document_params(buffer) }, 10000, buffer)
if not reply or reply.err then fail('foldingRange failed') end
local lines = {}
for _, range in ipairs(reply.result or {}) do
  table.insert(lines, string.format('%d %d %s', range.startLine, range.endLine, range.kind or ''))
end
vim.fn.writefile(lines, folds_out)

-- Document symbols.
reply = client.request_sync('textDocument/documentSymbol',
  { textDocument = vim.lsp.util.make_text_document_params(buffer) }, 10000, buffer)
if not reply or reply.err then fail('documentSymbol failed') end
lines = {}
local function add_symbols(symbols, depth)
  for _, s in ipairs(symbols or {}) do
    table.insert(lines, string.format('%s%s %d %d %d', string.rep('  ', depth), s.name, s.kind,
      s.range.start.line, s.range['end'].line))
    add_symbols(s.children, depth + 1)
  end
end
add_symbols(reply.result, 0)
vim.fn.writefile(lines, os.getenv('SYMBOLS_OUT'))

-- Typing: an IF block at the end with its ENDIF too far in, then a new line.
local last = vim.api.nvim_buf_line_count(buffer)
vim.api.nvim_buf_set_lines(buffer, last, last, false, { '   if y', '      say 2', '         endif', '' })
local position = { line = last + 3, character = 0 }
reply = client.request_sync('textDocument/onTypeFormatting', {
  textDocument = vim.lsp.util.make_text_document_params(buffer), position = position, ch = '\n',
  options = { tabSize = 3, insertSpaces = true } }, 10000, buffer)
if not reply or reply.err then fail('onTypeFormatting failed: ' .. vim.inspect(reply and reply.err)) end
vim.lsp.util.apply_text_edits(reply.result or {}, buffer, client.offset_encoding or 'utf-16')
lines = {}
for _, line in ipairs(vim.api.nvim_buf_get_lines(buffer, last, -1, false)) do
  table.insert(lines, '|' .. line .. '|')
end
vim.fn.writefile(lines, os.getenv('TYPED_OUT'))

client.stop()
if not vim.wait(10000, function() return exit_code ~= nil end, 20) then fail('the server did not end') end
if exit_code ~= 0 then fail('the server ended with exit code ' .. tostring(exit_code)) end
vim.cmd('qall!')
