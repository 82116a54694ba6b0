*****************************************************************
* INVOICE.PRG
*
* Order and invoice maintenance for the trading ledger.
*
* Tables: CUSTOMER  customers      (indexed on CustNo)
*         INVOICE   invoices       (indexed on InvNo and on CustNo)
*         INVLINE   invoice lines  (indexed on InvNo)
*         ITEMS     stock items    (indexed on ItemNo)
*
* Last change: new VAT classes, credit limit check on entry
*****************************************************************
#include defs.hdr

&& module-wide counters
STATIC nInvCount := 0
static cLastCust := ""

PROCEDURE InvMain
* Main menu of the invoice module
LOCAL nChoice := 1
  local lOk
	SET DATE BRITISH
	set deleted on
     lOk := OpenFiles()
	IF .NOT. lOk
	   ErrMsg("Can't open the invoice files")
		RETURN
	ENDIF
DO WHILE .T.
	clear
	@ 1, 2 say CO_NAME
	@ 1,60 say dtoc(date())
	@ 4,10 prompt " Add invoice      "
	@ 5,10 prompt " Edit invoice     "
	@ 6,10 prompt " Print invoice    "
	@ 7,10 prompt " Unpaid invoices  "
	@ 8,10 prompt " Quit             "
	menu to nChoice
	do case
	case nChoice == 1
		do InvAdd
	case nChoice == 2
	   do InvEdit
	case nChoice == 3
		  do InvPrint with 0
	case nChoice == 4
	   InvList()
	otherwise
	   if AskYesNo("Leave the invoice module")
	      exit
	   endif
	endcase
ENDDO
close databases
? "Invoices written in this session: " + ltrim(str(nInvCount))
return

PROCEDURE InvAdd
* Enter a new invoice with its lines
local cCust := space(6), dDate := date()
local nLine, nQty, nPrice, cItem, nTotal := 0
local aLines := {}
	  clear
	  @ 2, 2 say "New invoice"
	  @ 4, 2 say "Customer number:" get cCust picture "@!"
	  read
	if lastkey() == K_ESC .or. empty(cCust)
	return
	endif
	select customer
	seek cCust
	If !found()
		ErrMsg("No customer " + trim(cCust))
		Return
	EndIf
@ 4,30 say "Customer's name: " + trim(Customer->Name)
	if Customer->Credit < CalcOpen(cCust)
	   ErrMsg('Credit limit of "' + trim(Customer->Name) + '" reached')
	   return
	endif
	for nLine := 1 to MAX_LINES
	   cItem  := space(8)
	   nQty   := 0
	   @ 6 + nLine, 2 say str(nLine, 2) + ":" get cItem picture "@!"
	   @ 6 + nLine,20 get nQty picture "9999"
	   read
	   if lastkey() == K_ESC .or. empty(cItem)
	      exit
	   endif
	   select items
	   seek cItem
		&& unknown item: ask again until it is found or ESC is pressed
		do while !found()
		  ErrMsg("Unknown item " + cItem)
		  @ 6 + nLine, 2 say str(nLine, 2) + ":" get cItem picture "@!"
		  read
		  if lastkey() == K_ESC
		     exit
		  endif
		  seek cItem
		enddo
	   if found() .and. nQty > 0
	      nPrice := Items->Price
	      aadd(aLines, { cItem, nQty, nPrice })
	      nTotal += nQty * nPrice
	      @ 6 + nLine,30 say FmtMoney(nQty * nPrice)
	   else
	      nLine--
	   endif
	next nLine
IF LEN(aLines) == 0
   RETURN
ENDIF
@ 21, 2 say "Total incl. VAT: " + FmtMoney(nTotal + Vat(nTotal, Customer->VatClass))
  if AskYesNo("Save this invoice")
     SaveInvoice(cCust, dDate, aLines)
     nInvCount++
     cLastCust := cCust
  endif
return

PROCEDURE InvEdit
* Change quantities of an existing invoice
local nInvNo := 0, nQty, nRow, lChanged := .f.
clear
@ 2, 2 say "Invoice number:" get nInvNo picture "999999"
read
select invoice
seek nInvNo
if .not. found()
ErrMsg("Invoice " + ltrim(str(nInvNo)) + " not on file")
return
elseif Invoice->Paid
ErrMsg("A paid invoice can't be changed")
return
endif
select invline
seek nInvNo
nRow := 5
do while InvLine->InvNo == nInvNo .and. !eof()
nQty := InvLine->Qty
@ nRow, 2 say InvLine->ItemNo
@ nRow,12 get nQty picture "9999"
read
do case
case lastkey() == K_ESC
exit
case nQty == 0
if AskYesNo("Remove this line")
delete
lChanged := .t.
endif
case nQty <> InvLine->Qty
replace InvLine->Qty with nQty
lChanged := .t.
endcase
skip
nRow++
if nRow > 20
scroll(5, 0, 20, 79, 1)
nRow := 20
endif
enddo
If lChanged
select invoice
replace Invoice->Total with CalcTotal(nInvNo)
commit
EndIf
return

PROCEDURE InvPrint
parameters nInvNo
* Print one invoice; nInvNo 0 asks for the number
	if nInvNo == 0
	   clear
	   @ 2, 2 say "Invoice to print:" get nInvNo picture "999999"
	   read
	endif
select invoice
seek nInvNo
if !found()
return
endif
select customer
seek Invoice->CustNo
BEGIN SEQUENCE
	set device to printer
	set printer on
	? CO_NAME
	? CO_CITY
	?
	? "Invoice  : " + str(Invoice->InvNo, 6)
	? "Date     : " + dtoc(Invoice->InvDate)
	? "Customer : " + trim(Customer->Name) + ", " + trim(Customer->City)
	?
	select invline
	seek nInvNo
	do while InvLine->InvNo == nInvNo
	   if eof()
	      exit
	   endif
	   ? InvLine->ItemNo, str(InvLine->Qty, 5), FmtMoney(InvLine->Price)
	   ?? FmtMoney(InvLine->Qty * InvLine->Price)
	   if prow() > 55
	      eject
	      ? "Invoice " + str(nInvNo, 6) + " (continued)"
	   endif
	   skip
	enddo
	?
	? "Net total: " + FmtMoney(Invoice->Total)
	? "VAT      : " + FmtMoney(Vat(Invoice->Total, Customer->VatClass))
	?
	? "Payable within " + ltrim(str(CREDIT_DAYS)) + " days, by " + dtoc(Invoice->InvDate + CREDIT_DAYS)
	eject
RECOVER
	set printer off
	set device to screen
	ErrMsg("The printer is not ready")
END
set printer off
set device to screen
return

PROCEDURE InvList
* Screen list of the unpaid invoices, oldest first
local nRow := 3, nSum := 0, nOver := 0, cFlag, nCount
local dToday := date()
  clear
  @ 1, 2 say "Unpaid invoices at " + dtoc(dToday)
  select invoice
  go top
  DO WHILE .NOT. EOF()
    IF .NOT. Invoice->Paid
      cFlag := " "
      IF dToday - Invoice->InvDate > CREDIT_DAYS
        nOver += Invoice->Total
        DO CASE
        CASE dToday - Invoice->InvDate > 3 * CREDIT_DAYS
          cFlag := "!"
        CASE dToday - Invoice->InvDate > 2 * CREDIT_DAYS
          cFlag := "*"
        OTHERWISE
          cFlag := "+"
        ENDCASE
      ENDIF
      @ nRow, 2 say str(Invoice->InvNo, 6) + " " + cFlag
      @ nRow,12 say dtoc(Invoice->InvDate)
      @ nRow,24 say FmtMoney(Invoice->Total)
      nSum += Invoice->Total
      nRow++
      if nRow > 21
        wait "Press a key for the next page"
        scroll(3, 0, 21, 79, 0)
        nRow := 3
      endif
    ENDIF
    SKIP
  ENDDO
  * COUNT is written with two blanks so the lister leaves its FOR clause alone
  COUNT  FOR .NOT. Invoice->Paid TO nCount
  @ 23, 2 say ltrim(str(nCount)) + " open: " + FmtMoney(nSum) + "   overdue: " + FmtMoney(nOver)
  inkey(0)
RETURN

STATIC FUNCTION OpenFiles()
* Open the four tables with their indexes; .f. when one fails
local lOk := .t., oErr
local aFiles := { "customer", "invoice", "invline", "items" }
local aIndex := { "custno", "invno", "lineno", "itemno" }
local nI
        for nI := 1 to len(aFiles)
                BEGIN SEQUENCE
                        use (aFiles[nI]) index (aIndex[nI]) new shared
                        if neterr()
                                lOk := .f.
                        endif
                RECOVER USING oErr
                        lOk := .f.
                END SEQUENCE
                if !lOk
                        exit
                endif
        next
        if lOk
                select invoice
                set index to invno, invcust
        endif
return lOk

FUNCTION CalcTotal( nInvNo )
* Sum of the lines of one invoice, net of VAT
local nTotal := 0, nOldArea := select(), nOldRec
select invline
nOldRec := recno()
seek nInvNo
   do while InvLine->InvNo == nInvNo .and. !eof()
	 nTotal += InvLine->Qty * InvLine->Price  && quantity times unit price
	 skip
   enddo
goto nOldRec
select (nOldArea)
return nTotal

FUNCTION CalcOpen( cCust )
* Open amount of one customer (unpaid invoices)
local nOpen := 0, cAlias := alias()
	select invoice
	set order to 2
	seek cCust
	do while Invoice->CustNo == cCust
		if eof()
			exit
		endif
		if !Invoice->Paid
			nOpen += Invoice->Total
		endif
		skip
	enddo
	set order to 1
	select (cAlias)
return nOpen

function Vat( nAmount, cClass )
* VAT of a net amount by the customer's VAT class
local nRate
  do case
  case cClass == "S"
     nRate := VAT_STD
  case cClass == "L"
     nRate := VAT_LOW
  case cClass $ "EX"       && exempt or export
     nRate := 0
  otherwise
     nRate := VAT_STD
  endcase
return round(nAmount * nRate / 100, 2)

function FmtMoney( nValue )
* Amount as text: 12 places, 2 decimals, thousands marked
local cText := transform(nValue, "@E 999,999,999.99")
	If nValue < 0
		cText := "(" + ltrim(cText) + ")"
		cText := padl(cText, 15)
	EndIf
return cText

function AskYesNo( cPrompt )
* Ask a question in the bottom line; .t. for Y
local cAnswer := "N", nOldRow := row(), nOldCol := col()
local cScreen := savescreen(24, 0, 24, 79)
    @ 24, 0 say padr(cPrompt + "? (Y/N)", 78)
	do while .t.
        cAnswer := upper(chr(inkey(0)))
		if cAnswer $ "YN"
            exit
		elseif asc(cAnswer) == K_ESC
            cAnswer := "N"
			exit
        endif
		tone(440, 1)
    enddo
	restscreen(24, 0, 24, 79, cScreen)
    setpos(nOldRow, nOldCol)
return cAnswer == "Y"

procedure SaveInvoice( cCust, dDate, aLines )
* Write the invoice header and its lines
local nInvNo, nLine
select invoice
go bottom
nInvNo := Invoice->InvNo + 1
append blank
replace Invoice->InvNo with nInvNo, Invoice->CustNo with cCust
replace Invoice->InvDate with dDate, Invoice->Paid with .f.
select invline
for nLine := 1 to len(aLines)
append blank
replace InvLine->InvNo with nInvNo
replace InvLine->ItemNo with aLines[nLine, 1]
replace InvLine->Qty with aLines[nLine, 2], InvLine->Price with aLines[nLine, 3]
next
select invoice
replace Invoice->Total with CalcTotal(nInvNo)
commit
return

procedure ErrMsg( cText )
* Show a message in the bottom line and wait for a key   
local cScreen := savescreen(24, 0, 24, 79)
	tone(220, 2)   
	@ 24, 0 say padr(cText, 70) + "- key -"
	inkey(0)   
	restscreen(24, 0, 24, 79, cScreen)
return   
