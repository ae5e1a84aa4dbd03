/*
 * Checks and reopens the held folder through its descriptor, not its path.
 */
#include "tamlo/fs/CHeldFolder.h"

#include "tamlo/fs/OpenFile.h"

#include <sys/stat.h>

namespace Tamlo::FS
{

bool CHeldFolder::Exists() const
{
    struct stat info;
    return ::fstat(m_descriptor, &info) == 0 && info.st_nlink > 0;
}

CFileDescriptor CHeldFolder::Open(int& error) const
{
    // "." relative to the descriptor is the held folder itself.
    return EnterFolderAt(m_descriptor, ".", Links::NotFollowed, Missing::Fail, error);
}

} // namespace Tamlo::FS
