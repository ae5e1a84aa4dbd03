#pragma once

#include "tamlo/filestream/CTag.h"
#include "tamlo/filestream/FileStreamError.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>

namespace Tamlo::FileStream
{

// What is known about one stored program. Numeric fields are -1 while unset.
class CMetaData
{
public:
    // Asked for the CRC-32 of the program data while the record has none.
    class ILazyCRC
    {
    public:
        // Stores the CRC-32 through crc (-1 when it cannot).
        virtual FileStreamError Compute(int32_t* crc) = 0;
        virtual ~ILazyCRC();
    };

    CMetaData();
    // Copies and assigned records get the dummy hook, never the original's:
    // a reader hooks only its caller's record and may be gone before the copy.
    CMetaData(const CMetaData& other);
    CMetaData& operator=(const CMetaData& other);

    void SetBank(int32_t bank) { m_bank = bank; }
    int32_t GetBank() const { return m_bank; }
    void SetProgram(int32_t program) { m_program = program; }
    int32_t GetProgram() const { return m_program; }
    void SetName(const wxString& name) { m_name = name; }
    const wxString& GetName() const { return m_name; }
    void SetCRC32(int32_t crc) { m_crc32 = crc; }
    // The stored CRC-32, else what the hook computes (cached when it succeeds), else -1.
    int32_t GetCRC32();
    void SetDataSize(int32_t size) { m_dataSize = size; }
    int32_t GetDataSize() const { return m_dataSize; }
    void SetTag(const CTag& tag) { m_tag = tag; }
    const CTag& GetTag() const { return m_tag; }
    void SetTime(const wxDateTime& time) { m_time = time; }
    wxDateTime GetTime() const { return m_time; }
    void SetParam1(int32_t value) { m_param1 = value; }
    int32_t GetParam1() const { return m_param1; }
    void SetParam2(int32_t value) { m_param2 = value; }
    int32_t GetParam2() const { return m_param2; }
    // Not owned; null allowed.
    void SetCRCHook(ILazyCRC* hook) { m_hook = hook; }
    ILazyCRC* GetCRCHook() const { return m_hook; }

private:
    int32_t m_bank = -1;
    int32_t m_program = -1;
    wxString m_name;
    int32_t m_crc32 = -1;
    int32_t m_dataSize = -1;
    CTag m_tag;
    wxDateTime m_time;
    int32_t m_param1 = -1;
    int32_t m_param2 = -1;
    ILazyCRC* m_hook;
};

} // namespace Tamlo::FileStream
