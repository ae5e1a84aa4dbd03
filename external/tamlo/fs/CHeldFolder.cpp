#include "tamlo/fs/CHeldFolder.h"

#include "tamlo/fs/OpenFile.h"

namespace Tamlo::FS
{

CFileDescriptor CHeldFolder::Open(int& error) const
{
    return EnterFolderAt(m_descriptor, ".", Links::NotFollowed, Missing::Fail, error);
}

} // namespace Tamlo::FS
