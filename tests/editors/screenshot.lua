-- screenshot.lua - Neovim folds a kelvra-formatted program by the editor
-- server's folding ranges and writes the window as HTML (:TOhtml), for
-- tests/editors/screenshot. KELVRA is the program, SCRATCH the formatted
-- file, HTML_OUT the page to write, CLOSE the 1-based lines whose folds
-- are closed (comma-separated).
local scratch = os.getenv('SCRATCH')
vim.cmd('edit ' .. vim.fn.fnameescape(scratch))
local buffer = vim.api.nvim_get_current_buf()
local ready = false
local id = vim.lsp.start_client({ name = 'kelvra', cmd = { os.getenv('KELVRA'), '--lsp' },
  root_dir = vim.fn.fnamemodify(scratch, ':h'), on_init = function() ready = true end })
vim.lsp.buf_attach_client(buffer, id)
vim.wait(10000, function() return ready end, 20)
local client = vim.lsp.get_client_by_id(id)
local reply = client.request_sync('textDocument/foldingRange',
  { textDocument = vim.lsp.util.make_text_document_params(buffer) }, 10000, buffer)
vim.o.foldmethod = 'manual'
vim.o.number = true
vim.o.foldcolumn = '2'
-- A new fold is closed, and a range inside a closed fold takes all of it:
-- each fold is opened again as soon as it is made.
local ranges = reply and reply.result or {}
for _, r in ipairs(ranges) do
  vim.cmd(string.format('%d,%dfold', r.startLine + 1, r.endLine + 1))
  vim.cmd('normal! zR')
end
vim.cmd('normal! zR')
for line in string.gmatch(os.getenv('CLOSE') or '', '[^,]+') do
  vim.api.nvim_win_set_cursor(0, { tonumber(line), 0 })
  vim.cmd('normal! zc')
end
vim.api.nvim_win_set_cursor(0, { 1, 0 })
vim.g.html_dynamic_folds = 0
vim.g.html_number_lines = 1
vim.cmd('TOhtml')
vim.cmd('write! ' .. vim.fn.fnameescape(os.getenv('HTML_OUT')))
client.stop()
vim.wait(5000, function() return client.is_stopped() end, 20)
vim.cmd('qall!')
