* BLOCKS.PRG - every block command of the bundled word set, once at the
* outer level of a procedure and once nested; written without indentation
#ifdef DEMO_DEBUG
#define TRACE_ON .t.
#else
#define TRACE_ON .f.
#endif

PROCEDURE Blocks
LOCAL nI, nJ, cKind, aList := { 3, 1, 2 }
IF len(aList) > 2
cKind := "long"
ELSEIF len(aList) > 0
cKind := "short"
ELSE
cKind := "empty"
ENDIF
FOR nI := len(aList) TO 1 STEP -1
nJ := 0
DO WHILE nJ < aList[nI]
nJ++
IF nJ == 2
LOOP
ENDIF
? nI, nJ
ENDDO
NEXT
BEGIN SEQUENCE
IF TRACE_ON
BREAK
ENDIF
? "no trace"
RECOVER
? "trace requested"
END SEQUENCE
do case
case cKind == "long"
do case
case aList[1] > aList[2]
? "falling"
otherwise
? "rising"
endcase
case cKind == "short"
? "short"
otherwise
? "nothing to do"
endcase
do ShowKind with cKind
RETURN

FUNCTION ShowKind( cKind )
if !empty(cKind)
? "Kind: " + cKind
endif
RETURN NIL
