#pragma once

#include "tamlo/fs/CPrivateTempFolder.h"

#include "scoped_override.h"
#include "temp_folder.h"

namespace TestSupport
{
// A fresh folder for one test that also stands in the place of the system's
// temporary folder (TMPDIR) for the transfer folders while it lives.
class SystemTempFolder : public TempFolder
{
    ScopedOverride<&Tamlo::FS::CPrivateTempFolder::OverrideSystemFolder> m_systemFolder{Path()};
};
} // namespace TestSupport
