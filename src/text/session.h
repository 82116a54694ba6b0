// session.h - what one run of the core works with.
//
// The system-call table, the output buffer and the table of open readers
// of a run live here, and a run reaches them only through its Session: two
// runs in one process, on two threads, share nothing but the constant
// platform table.
#pragma once

#include "text/line_reader.h"
#include "text/output.h"
#include "text/sys.h"

namespace kelvra {

struct Session {
    Session(const sys::Ops& systemOps, OutputSink& sink) : ops(systemOps), out(sink), readers(systemOps) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const sys::Ops& ops;
    Output out;
    ReaderTable readers;
};

}  // namespace kelvra
