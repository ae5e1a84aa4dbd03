/*
 * Checks that the resources the program loads at start-up are in place and match what the main
 * window and dialogs expect. SetUpTestSuite registers the image and XRC handlers and loads the
 * resources once for the whole suite. After that, the tests read pictures and the document back as
 * memory files and compare them with the files on disk. MainFrame and Dialog load XRC objects into
 * plain toolkit windows and destroy them when they go out of scope. CentrePixel samples a bitmap's
 * colour so the lamp and bulb pictures can be judged by hue rather than by exact bytes.
 */
#include "resources/Resources.h"

#include "event_loop.h"
#include "screenshot.h"
#include "wx_print.h"
#include "xrc_control.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Start-up as the program does it: image and XRC handlers first, then the
// resources.
class Resources : public testing::Test
{
protected:
    // Runs once before the suite's first test, not per test, so every test shares one set of
    // registered handlers and loaded resources and no handler is added twice.
    static void SetUpTestSuite()
    {
        wxImage::AddHandler(new wxXPMHandler);
        wxImage::AddHandler(new wxPNGHandler);
        wxXmlResource::Get()->InitAllHandlers();
        // The tests below expect this call to leave the document and its pictures under
        // memory:XRC_resource/ and to remove the dummy_file probe.
        InitXmlResource();
    }
};

// Returns the whole content of a memory file, or the text "<missing>" when it cannot be opened, so
// a comparison fails with a readable value instead of dereferencing a null file.
std::string ReadMemoryFile(const wxString& name)
{
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile("memory:" + name));
    if (!file)
        return "<missing>";
    std::string bytes;
    wxInputStream* stream = file->GetStream();
    char buffer[4096];
    // Each pass reads up to 4096 bytes, and the loop stops when a read yields nothing; a
    // 10000-byte file takes 4096, 4096 and 1808, then 0.
    while (stream->Read(buffer, sizeof buffer).LastRead() > 0)
        bytes.append(buffer, stream->LastRead());
    return bytes;
}

// Reads a picture from the source resources folder in binary mode. It returns "<unreadable>" when
// the file cannot be opened or is read short. An empty file comes back as an empty string.
std::string ReadCommittedFile(const char* name)
{
    wxFFile file(wxString(PELLOR_RESOURCES_DIR "/") + name, "rb");
    // Sized to the file's length before reading, and to zero when the open failed, so the read
    // below fills exactly the file's bytes.
    std::string bytes(file.IsOpened() ? file.Length() : 0, '\0');
    if (!file.IsOpened() || file.Read(bytes.data(), bytes.size()) != bytes.size())
        return "<unreadable>";
    return bytes;
}

// The frame and the dialogs are loaded into plain toolkit windows: an existing
// instance makes the loader skip the subclass, which this test does not have.
struct MainFrame
{
    // LoadFrame fills the frame that already exists instead of creating one; loaded stays false
    // when the document has no object of that name.
    MainFrame() { loaded = wxXmlResource::Get()->LoadFrame(frame, nullptr, "ID_CFRMMAIN"); }
    // Destroy runs even when loading failed, because the empty frame was still allocated;
    // top-level toolkit windows are destroyed through Destroy rather than delete.
    ~MainFrame() { frame->Destroy(); }

    template <typename T> T* Find(const char* name) const
    {
        return TestSupport::FindControl<T>(*frame, name);
    }

    // Member initializers run before the constructor body, so the frame exists by the time
    // LoadFrame is given it.
    wxFrame* frame = new wxFrame;
    bool loaded = false;
};

struct Dialog
{
    // Same pattern as MainFrame: the dialog is allocated empty, then filled with the XRC object of
    // the given name.
    explicit Dialog(const char* name)
    {
        loaded = wxXmlResource::Get()->LoadDialog(dialog, nullptr, name);
    }
    ~Dialog() { dialog->Destroy(); }

    template <typename T> T* Find(const char* name) const
    {
        return TestSupport::FindControl<T>(*dialog, name);
    }

    wxDialog* dialog = new wxDialog;
    bool loaded = false;
};

// Only red, green and blue are read, so alpha is ignored; integer halving picks (8, 8) in a 16 by
// 16 bitmap.
wxColour CentrePixel(const wxBitmap& bitmap)
{
    const wxImage image = bitmap.ConvertToImage();
    const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}
} // namespace

TEST_F(Resources, PicturesAreMemoryFilesWithTheCommittedBytes)
{
    for (const char* name : {"not_connected.png", "connected.png", "tip16.xpm"})
    {
        SCOPED_TRACE(name);
        const std::string committed = ReadCommittedFile(name);
        // Both placeholder texts are shorter than 100 bytes, so this stops the test when the file
        // on disk could not be read, before the comparison could pass or fail on a placeholder.
        ASSERT_GT(committed.size(), 100u);
        // Memory names are the file name behind the prefix XRC_resource/PellorManager$.
        EXPECT_EQ(ReadMemoryFile(wxString("XRC_resource/PellorManager$") + name), committed);
    }
}

TEST_F(Resources, ProbeFileIsGoneAfterStartUp)
{
    // Keeps any log message from the expected failed open out of the test output.
    wxLogNull quiet;
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> probe(fs.OpenFile("memory:XRC_resource/dummy_file"));
    EXPECT_FALSE(probe);
}

TEST_F(Resources, DocumentHoldsTheThreeObjectsInOrder)
{
    const std::string document = ReadMemoryFile("XRC_resource/PellorManager$PellorManager.xrc");
    // rfind with start position 0 matches only at the very start, so the XML declaration must be
    // the document's first bytes.
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", 0), 0u);
    EXPECT_NE(document.find("<resource version=\"2.3.0.1\" "
                            "xmlns=\"http://www.wxwidgets.org/wxxrc\">"),
              std::string::npos);
    std::size_t previous = 0;
    for (
        const char* object :
        {R"(<object class="wxFrame" name="ID_CFRMMAIN" subclass="CFrmMain">)",
         R"(<object class="wxDialog" name="ID_DIALOG_BANK_UPLOAD" subclass="CDialogBankUpload">)",
         R"(<object class="wxDialog" name="ID_DIALOG_BANK_DOWNLOAD" subclass="CDialogBankDownload">)"})
    {
        SCOPED_TRACE(object);
        const std::size_t at = document.find(object);
        ASSERT_NE(at, std::string::npos);
        // previous starts at 0, so the frame must come after the header; each later object must
        // then lie beyond the one before it.
        EXPECT_GT(at, previous);
        previous = at;
    }
    // The pictures are referred to beside the document, where wxrc put them.
    for (const char* picture : {"<bitmap>PellorManager$not_connected.png</bitmap>",
                                "<bitmap>PellorManager$connected.png</bitmap>",
                                "<bitmap>PellorManager$tip16.xpm</bitmap>"})
        EXPECT_NE(document.find(picture), std::string::npos) << picture;
}

TEST_F(Resources, MainWindowControlsSitWhereThePictureExpectsThem)
{
    MainFrame main;
    ASSERT_TRUE(main.loaded);
    // None of the three bits may be set, so the main window can be neither resized, minimised nor
    // maximised.
    EXPECT_EQ(
        main.frame->GetWindowStyleFlag() & (wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX), 0);
    EXPECT_EQ(main.frame->GetSize(), wxSize(510, 310));

    struct Control
    {
        const char* name;
        wxClassInfo* cls;
        const char* label;
        wxPoint pos;
        int width; // -1: the control's default
        bool shown;
    };
    const Control controls[] = {
        {"ID_TOOL_MIDI_TEST", wxCLASSINFO(wxButton), "Test", {36, 230}, 80, true},
        {"ID_TOOL_MIDI_PORTS", wxCLASSINFO(wxButton), "Setup...", {36, 170}, 80, true},
        {"ID_TOOL_PATCH_BANK_DOWNLOAD", wxCLASSINFO(wxButton), "Send Bank", {363, 118}, 100, true},
        {"ID_TOOL_PERF_BANK_DOWNLOAD", wxCLASSINFO(wxButton), "Send Bank", {183, 118}, 100, true},
        {"ID_TOOL_PATCH_BANK_UPLOAD", wxCLASSINFO(wxButton), "Get Bank", {363, 155}, 100, true},
        {"ID_TOOL_PERF_BANK_UPLOAD", wxCLASSINFO(wxButton), "Get Bank", {183, 155}, 100, true},
        {"ID_BUTTON_CANCEL", wxCLASSINFO(wxButton), "Cancel", {283, 230}, 80, true},
        {"ID_GAUGE", wxCLASSINFO(wxGauge), "", {202, 211}, 242, true},
        {"ID_TEXT_STATUS", wxCLASSINFO(wxStaticText), "", {160, 192}, 330, true},
        {"ID_BITMAP_NOT_CONNECTED", wxCLASSINFO(wxStaticBitmap), "", {34, 210}, 16, true},
        {"ID_BITMAP_CONNECTED", wxCLASSINFO(wxStaticBitmap), "", {34, 210}, 16, false},
        {"ID_TEXT_CONNECTED", wxCLASSINFO(wxStaticText), "Disconnected", {53, 211}, -1, true},
    };
    std::vector<wxString> order;
    for (const Control& expected : controls)
    {
        SCOPED_TRACE(expected.name);
        wxWindow* control = main.frame->FindWindow(XRCID(expected.name));
        ASSERT_TRUE(control);
        // On failure, the actual class name is printed, so a wrong control type shows at once.
        EXPECT_TRUE(control->IsKindOf(expected.cls)) << control->GetClassInfo()->GetClassName();
        EXPECT_EQ(control->GetParent(), main.frame);
        EXPECT_EQ(control->GetLabel(), expected.label);
        EXPECT_EQ(control->GetPosition(), expected.pos);
        if (expected.width != -1)
        {
            EXPECT_EQ(control->GetSize().x, expected.width);
        }
        EXPECT_EQ(control->IsShown(), expected.shown);
        EXPECT_TRUE(control->IsEnabled());
        // Names are collected in table order, to be compared with the frame's own child order
        // below.
        order.push_back(control->GetName());
    }
    // Document order is the tab order.
    std::vector<wxString> children;
    // The menu bar is a child of the frame but not in the control table, so it is left out;
    // children whose id equals wxID_ANY are skipped too.
    for (wxWindow* child : main.frame->GetChildren())
        if (child->GetId() != wxID_ANY && !child->IsKindOf(wxCLASSINFO(wxMenuBar)))
            children.push_back(child->GetName());
    // Equality also fails when the frame has a control the table lacks, or the same controls in
    // another order.
    EXPECT_EQ(children, order);

    wxGauge* gauge = main.Find<wxGauge>("ID_GAUGE");
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->GetRange(), 100);
    // The gauge starts at 1 out of 100, not at zero.
    EXPECT_EQ(gauge->GetValue(), 1);
    EXPECT_EQ(gauge->GetSize().y, 10);
    EXPECT_EQ(gauge->GetForegroundColour(), wxColour(0x00, 0xA5, 0x00));
    EXPECT_EQ(gauge->GetBackgroundColour(), *wxBLACK);
    for (const char* name : {"ID_TEXT_STATUS", "ID_TEXT_CONNECTED"})
    {
        SCOPED_TRACE(name);
        wxStaticText* text = main.Find<wxStaticText>(name);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->HasFlag(wxST_NO_AUTORESIZE));
        EXPECT_EQ(text->GetForegroundColour(), *wxWHITE);
        EXPECT_EQ(text->GetBackgroundColour(), *wxBLACK);
    }
    // Only the status text is centred; the connection text keeps its default alignment.
    EXPECT_TRUE(main.Find<wxStaticText>("ID_TEXT_STATUS")->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
    EXPECT_EQ(main.Find<wxButton>("ID_TOOL_PERF_BANK_UPLOAD")->GetToolTipText(),
              "Get Kit bank from drum and save as a bank file");
}

TEST_F(Resources, LampsAreRedAndGreenDiscsOnBlack)
{
    MainFrame main;
    ASSERT_TRUE(main.loaded);
    struct Lamp
    {
        const char* name;
        bool red;
    };
    for (const Lamp lamp :
         {Lamp{"ID_BITMAP_NOT_CONNECTED", true}, Lamp{"ID_BITMAP_CONNECTED", false}})
    {
        SCOPED_TRACE(lamp.name);
        wxStaticBitmap* control = main.Find<wxStaticBitmap>(lamp.name);
        ASSERT_TRUE(control);
        const wxBitmap bitmap = control->GetBitmap();
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16));
        const wxColour centre = CentrePixel(bitmap);
        // For a red lamp the red channel must be lit and green must stay low, and for a green lamp
        // the other way round. A centre of (200, 30, 30) passes as red: 200 > 150 and 30 < 100.
        const int lit = lamp.red ? centre.Red() : centre.Green();
        const int other = lamp.red ? centre.Green() : centre.Red();
        EXPECT_GT(lit, 150);
        EXPECT_LT(other, lit / 2);
        const wxImage image = bitmap.ConvertToImage();
        // The corner pixel must be pure black, so each lamp is a disc on a black square.
        EXPECT_EQ(wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0)),
                  *wxBLACK);
    }
}

TEST_F(Resources, MenusCarryTheirLabelsAcceleratorsAndHelp)
{
    MainFrame main;
    ASSERT_TRUE(main.loaded);
    wxMenuBar* bar = main.frame->GetMenuBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&MIDI");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Help");

    struct Item
    {
        size_t menu;
        int id;
        const char* label;
        const char* help;
    };
    const Item items[] = {
        {0, XRCID("ID_MENUITEM_PATCH_BANK_UPLOAD"), "&Get Sound Bank From Drum..\tCtrl+G",
         "Get Sound bank from drum and save as a bank file"},
        {0, XRCID("ID_MENUITEM_PATCH_BANK_DOWNLOAD"), "&Send Sound Bank To Drum...\tCtrl+S",
         "Send Sound bank file to drum"},
        {0, XRCID("ID_MENUITEM_PERF_BANK_UPLOAD"), "&Get Kit Bank From Drum..\tCtrl+Shift+G",
         "Get Kit bank from drum and save as a bank file"},
        {0, XRCID("ID_MENUITEM_PERF_BANK_DOWNLOAD"), "&Send Kit Bank To Drum...\tCtrl+Shift+S",
         "Send Kit bank file to drum"},
        {0, wxID_SEPARATOR, "", ""},
        {0, wxID_EXIT, "E&xit\tCtrl+Q", "Exit Manager"},
        {1, XRCID("ID_MENUITEM_MIDI_PORTS"), "&Setup...", "Select MIDI Ports"},
        {1, XRCID("ID_MENUITEM_MIDI_TEST"), "&Test Connection", "Test MIDI connection"},
        // No help of its own: the toolkit gives the stock item its stock help.
        {2, wxID_ABOUT, "&About...", nullptr},
    };
    // One running position per menu, so the items of each menu are checked in the order they
    // appear in the table.
    size_t position[3] = {};
    for (const Item& expected : items)
    {
        SCOPED_TRACE(expected.label);
        wxMenu* menu = bar->GetMenu(expected.menu);
        // Guards FindItemByPosition against an index past the menu's end when the menu has fewer
        // items than the table.
        ASSERT_LT(position[expected.menu], menu->GetMenuItemCount());
        const wxMenuItem* item = menu->FindItemByPosition(position[expected.menu]++);
        if (expected.id == wxID_SEPARATOR)
        {
            EXPECT_TRUE(item->IsSeparator());
            continue;
        }
        EXPECT_EQ(item->GetId(), expected.id);
        EXPECT_EQ(item->GetItemLabel(), expected.label);
        // A null help in the table means the item's help is not checked.
        if (expected.help)
        {
            EXPECT_EQ(item->GetHelp(), expected.help);
        }
    }
    // The final positions must equal the item counts, so no menu holds an item the table does not
    // list.
    for (size_t menu = 0; menu < 3; ++menu)
        EXPECT_EQ(bar->GetMenu(menu)->GetMenuItemCount(), position[menu]);
}

TEST_F(Resources, GetBankDialogOffersTheBankOnly)
{
    Dialog get("ID_DIALOG_BANK_UPLOAD");
    ASSERT_TRUE(get.loaded);
    EXPECT_EQ(get.dialog->GetTitle(), "Get Bank from Drum");
    EXPECT_TRUE(get.dialog->HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
    EXPECT_TRUE(get.dialog->HasFlag(wxRESIZE_BORDER));
    ASSERT_TRUE(get.Find<wxComboBox>("ID_COMBOBOX_BANK"));
    EXPECT_TRUE(get.Find<wxComboBox>("ID_COMBOBOX_BANK")->HasFlag(wxCB_READONLY));
    ASSERT_TRUE(get.Find<wxComboBox>("ID_COMBOBOX_PROGRAM"));
    // The program chooser is present but hidden, so this dialog asks for a bank only.
    EXPECT_FALSE(get.Find<wxComboBox>("ID_COMBOBOX_PROGRAM")->IsShown());
    ASSERT_TRUE(get.Find<wxStaticText>("ID_STATIC_PROGRAM"));
    EXPECT_FALSE(get.Find<wxStaticText>("ID_STATIC_PROGRAM")->IsShown());
    ASSERT_TRUE(get.Find<wxButton>("ID_BUTTON_CANCEL"));
    wxButton* save = get.Find<wxButton>("ID_BUTTON_UPLOAD");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->GetLabel(), "Save To File...");
    EXPECT_EQ(get.dialog->GetDefaultItem(), save);
}

TEST_F(Resources, SendBankDialogStartsWithoutFileAndWarnsWithTheBulb)
{
    Dialog send("ID_DIALOG_BANK_DOWNLOAD");
    ASSERT_TRUE(send.loaded);
    EXPECT_EQ(send.dialog->GetTitle(), "Send Bank to Drum");
    EXPECT_TRUE(send.dialog->HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
    ASSERT_TRUE(send.Find<wxButton>("ID_BUTTON_SELECT_FILE"));
    ASSERT_TRUE(send.Find<wxButton>("ID_BUTTON_CANCEL"));
    ASSERT_TRUE(send.Find<wxComboBox>("ID_COMBOBOX_BANK"));
    wxStaticText* file = send.Find<wxStaticText>("ID_STATIC_FILE");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetLabel(), "No file selected");
    EXPECT_TRUE(file->HasFlag(wxST_NO_AUTORESIZE));
    wxButton* sendButton = send.Find<wxButton>("ID_BUTTON_DOWNLOAD");
    ASSERT_TRUE(sendButton);
    EXPECT_FALSE(sendButton->IsEnabled());
    ASSERT_TRUE(send.Find<wxComboBox>("ID_COMBOBOX_PROGRAM"));
    EXPECT_FALSE(send.Find<wxComboBox>("ID_COMBOBOX_PROGRAM")->IsShown());

    // The bulb is the one picture of the dialog.
    std::vector<wxStaticBitmap*> bulbs;
    // A stack walk over all descendants, not just direct children, so the bulb is found even when
    // it sits inside a nested window.
    std::vector<wxWindow*> pending(send.dialog->GetChildren().begin(),
                                   send.dialog->GetChildren().end());
    while (!pending.empty())
    {
        wxWindow* window = pending.back();
        pending.pop_back();
        if (window->IsKindOf(wxCLASSINFO(wxStaticBitmap)))
            bulbs.push_back(static_cast<wxStaticBitmap*>(window));
        pending.insert(pending.end(), window->GetChildren().begin(), window->GetChildren().end());
    }
    ASSERT_EQ(bulbs.size(), 1u);
    const wxBitmap bulb = bulbs[0]->GetBitmap();
    ASSERT_TRUE(bulb.IsOk());
    EXPECT_EQ(bulb.GetSize(), wxSize(16, 16));
    const wxImage image = bulb.ConvertToImage();
    // A mask or an alpha channel lets the area around the bulb show through.
    EXPECT_TRUE(image.HasMask() || image.HasAlpha());
    const wxColour glass = CentrePixel(bulb);
    EXPECT_GT(glass.Red(), 150);
    EXPECT_GT(glass.Green(), 150);
    // High red and green with low blue makes the glass yellow, e.g. (230, 220, 40).
    EXPECT_LT(glass.Blue(), glass.Green() / 2);
}

TEST_F(Resources, BackgroundIs510By290)
{
    const wxBitmap background(GetBackgroundXpm());
    ASSERT_TRUE(background.IsOk());
    EXPECT_EQ(background.GetSize(), wxSize(510, 290));
    // Without a mask, the background covers every pixel it is drawn over.
    EXPECT_FALSE(background.ConvertToImage().HasMask());
}

TEST_F(Resources, IconBundleHoldsEverySize)
{
    const wxIconBundle icons = GetAppIcons();
    ASSERT_EQ(icons.GetIconCount(), 8u);
    for (int size : {16, 24, 32, 48, 64, 96, 128, 256})
    {
        SCOPED_TRACE(size);
        // FALLBACK_NONE makes a missing size fail here instead of quietly returning a nearby size.
        const wxIcon icon = icons.GetIcon(size, wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetSize(), wxSize(size, size));
    }
}

// Not a check: a picture of the main window with its background, to look at
// after a change of the document or the pictures.
TEST_F(Resources, ScreenshotOfTheMainWindow)
{
    MainFrame main;
    ASSERT_TRUE(main.loaded);
    const wxBitmap background(GetBackgroundXpm());
    // The paint handler draws the background at the frame's origin, behind the loaded controls, as
    // the picture is meant to show.
    main.frame->Bind(wxEVT_PAINT,
                     [&](wxPaintEvent&)
                     {
                         wxPaintDC dc(main.frame);
                         dc.DrawBitmap(background, 0, 0);
                     });
    main.frame->Show();
    // Waits until the frame is actually on screen before the capture.
    TestSupport::RunEventLoopUntil([&] { return main.frame->IsShownOnScreen(); });
    TestSupport::SaveScreenshot(*main.frame, "main_window");
}
