/*
 * Keeps a program record's fields and answers its CRC-32 lazily: first the stored value, else what
 * the hook computes, else -1.
 */
#include "tamlo/filestream/CMetaData.h"

#include "tamlo/filestream/CDummyHook.h"

namespace Tamlo::FileStream
{

CMetaData::ILazyCRC::~ILazyCRC() = default;

CMetaData::CMetaData() : m_tag(CTag::Empty()), m_hook(CDummyHook::Get()) {}

// Delegating first gives m_tag and m_hook valid values before the assignment overwrites the rest.
CMetaData::CMetaData(const CMetaData& other) : CMetaData()
{
    *this = other;
}

CMetaData& CMetaData::operator=(const CMetaData& other)
{
    m_bank = other.m_bank;
    m_program = other.m_program;
    m_name = other.m_name;
    m_crc32 = other.m_crc32;
    m_dataSize = other.m_dataSize;
    m_tag = other.m_tag;
    m_time = other.m_time;
    m_param1 = other.m_param1;
    m_param2 = other.m_param2;
    m_hook = CDummyHook::Get();
    return *this;
}

int32_t CMetaData::GetCRC32()
{
    if (m_crc32 != -1)
    {
        return m_crc32;
    }
    if (m_hook == nullptr)
    {
        return -1;
    }
    // Compute writes straight into m_crc32, so a hook that stores -1 leaves the record unset and
    // is asked again on the next call.
    m_hook->Compute(&m_crc32);
    return m_crc32;
}

} // namespace Tamlo::FileStream
