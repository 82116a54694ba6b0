-- format_check.lua - Neovim (0.7 or later) as the editor server's client:
-- opens the scratch file given in the environment, starts `kelvra --lsp`
-- for it, formats the buffer through the server and writes it back, asks
-- for the folding ranges and writes them to a file, and ends with the
-- server's exit code. tests/editors/run starts it and checks what it left.
--
--   KELVRA       the program
--   SCRATCH      the file to format
--   FOLDS_OUT    where the folding ranges go, one "START END KIND" a line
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

client.stop()
if not vim.wait(10000, function() return exit_code ~= nil end, 20) then fail('the server did not end') end
if exit_code ~= 0 then fail('the server ended with exit code ' .. tostring(exit_code)) end
vim.cmd('qall!')
