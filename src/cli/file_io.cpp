// file_io.cpp - the replacement of a file, in its steps, over the
// platform's table.
#include "cli/file_io.h"

namespace kelvra::fileio {

bool replaceFile(const Ops& ops, const std::string& path, std::string_view bytes,
                 std::string& reason, const std::string& permissionsFrom)
{
    const std::string target = ops.finalTarget(path);
    std::string temp;
    int error = 0;
    Handle h = ops.createTemp(target, temp, &error);
    if (h == kNoHandle) {
        reason = "cannot create a temporary file: " + errorText(error);
        return false;
    }
    const char* step = nullptr;
    if (!ops.write(h, bytes.data(), bytes.size(), &error)) {
        step = "cannot write";
    } else if (!ops.flush(h, &error)) {
        step = "cannot flush";
    } else if (!ops.copyPermissions(permissionsFrom.empty() ? target : permissionsFrom, h, &error)) {
        step = "cannot set the permissions of";
    }
    int closeError = 0;
    bool closed = ops.close(h, &closeError);
    if (step == nullptr && !closed) {
        step = "cannot close";
        error = closeError;
    }
    if (step == nullptr && !ops.rename(temp, target, &error)) step = "cannot rename";
    if (step != nullptr) {
        ops.remove(temp);
        reason = std::string(step) + " the temporary file: " + errorText(error);
        return false;
    }
    return true;
}

}  // namespace kelvra::fileio
