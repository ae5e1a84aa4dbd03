#include "tamlo/midi/CMIDISettings.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>

using Tamlo::MIDI::CMIDISettings;

namespace
{
// A settings file of its own as the global settings object.
class SettingsFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = wxFileName::CreateTempFileName("pellor-midi-settings");
        delete wxConfigBase::Set(Open());
    }
    void TearDown() override
    {
        delete wxConfigBase::Set(nullptr);
        if (wxFileExists(m_path))
            wxRemoveFile(m_path);
    }
    wxFileConfig* Open() const
    {
        return new wxFileConfig("Pellor Manager", "Orvane", m_path, wxEmptyString,
                                wxCONFIG_USE_LOCAL_FILE);
    }

    wxString m_path;
};
} // namespace

TEST_F(SettingsFile, AbsentValuesReadAsTheirDefaults)
{
    CMIDISettings settings;
    EXPECT_EQ(settings.inputName, "");
    EXPECT_EQ(settings.bufferCount, 8);
    EXPECT_EQ(settings.bufferSize, 2048);
    settings.bufferCount = 1;
    settings.Load();
    EXPECT_EQ(settings.inputName, "<no name>");
    EXPECT_EQ(settings.outputName, "<no name>");
    EXPECT_EQ(settings.bufferCount, 8);
    EXPECT_EQ(settings.bufferSize, 2048);
    EXPECT_EQ(wxConfigBase::Get()->GetPath(), "/MIDI/Out");
}

TEST_F(SettingsFile, SaveWritesTheKeysToTheFileAtOnceAndLeavesThePathAtOutput)
{
    CMIDISettings settings;
    settings.inputName = "UM-ONE MIDI 1";
    settings.outputName = ""; // confirmed with nothing selected
    settings.bufferCount = 3;
    settings.bufferSize = 512;
    settings.Save();
    EXPECT_EQ(wxConfigBase::Get()->GetPath(), "/MIDI/Out");
    // A key written afterwards without a path lands beside the output name.
    wxConfigBase::Get()->Write("WorkingDir", "/home/drums");

    // Another reader of the file sees the saved values without any flush of
    // the settings object.
    std::unique_ptr<wxFileConfig> file(Open());
    EXPECT_EQ(file->Read("/MIDI/In/Name", "x"), "UM-ONE MIDI 1");
    EXPECT_EQ(file->ReadLong("/MIDI/In/BufferCnt", 0), 3);
    EXPECT_EQ(file->ReadLong("/MIDI/In/BufferSize", 0), 512);
    EXPECT_EQ(file->Read("/MIDI/Out/Name", "x"), "");

    CMIDISettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.inputName, "UM-ONE MIDI 1");
    EXPECT_EQ(loaded.outputName, ""); // not "<no name>"
    EXPECT_EQ(loaded.bufferCount, 3);
    EXPECT_EQ(loaded.bufferSize, 512);
    EXPECT_EQ(wxConfigBase::Get()->Read("/MIDI/Out/WorkingDir", ""), "/home/drums");
}
