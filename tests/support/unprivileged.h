#pragma once

#include <wx/string.h>

#include <functional>
#include <sys/types.h>

namespace TestSupport
{
// The user a case that needs a user's permissions runs as when the tests run
// as root: root reads and writes past every mode, and CI runs as root.
constexpr uid_t kUnprivilegedUser = 65534;

// Runs a case as a user whom modes stop. As root, the case runs in a child
// process that becomes kUnprivilegedUser (groups dropped too) and ends with
// _exit; the child's failures are told in the test as failures of the checks
// that failed, and a child that ends before its case ran to its end fails the
// test too. Test programs with a toolkit running, and a process that runs
// more than one thread, start the child as a "threadsafe" death test (a new
// process that runs the test again up to here); a process of one thread
// forks. Not root, the case runs here.
//
// The case gets a folder of its own that its user owns, and a system
// temporary folder of its own (TMPDIR) that its user owns too. Fixture
// objects the case uses are the child's copies.
void RunUnprivileged(const std::function<void(const wxString& folder)>& body);
} // namespace TestSupport
