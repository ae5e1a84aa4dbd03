/*
 * Stores the stream's path and starts its code at FSE_INTERNAL, which each derived constructor
 * must replace.
 */
#include "tamlo/filestream/CVaskFileStreamBase.h"

#include "tamlo/filestream/FileStreamError.h"

namespace Tamlo::FileStream
{

CVaskFileStreamBase::CVaskFileStreamBase(const wxString& path) : m_path(path), m_error(FSE_INTERNAL)
{
}

CVaskFileStreamBase::~CVaskFileStreamBase() = default;

} // namespace Tamlo::FileStream
