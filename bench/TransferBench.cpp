// Gets a full kit bank of 50 programs into an archive and sends it back,
// against the simulated instrument answering at once or paced at the MIDI
// wire rate. Reports each transfer's time against what the protocol and the
// wire impose (a 100 ms pause per request, every byte at 31250 baud), and,
// with the pause taken out, the program's own time for a bank. Then the
// same bank with every program in a folder of its own, levels deep: the
// time per folder should stay the same whatever the depth, for the folders'
// own work (made as an unpack makes them, listed, removed) and for the send.
// The run's files go to TMPDIR: a memory file system there (/dev/shm) takes
// the disk's own times out of the folders' work.

#include "engine/CManager.h"
#include "engine/IProgress.h"
#include "protocol/TransmitTiming.h"
#include "protocol/progdump/CInstrumentRecord.h"
#include "queue/BankFileType.h"
#include "tamlo/fs/CPrivateTempFolder.h"
#include "tamlo/fs/FileSystem.h"

#include "CSimulatedPort.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// The temporary folder of this run.
wxString& RunFolder()
{
    static wxString folder;
    return folder;
}

constexpr int kBank = 0;
constexpr std::size_t kKitProgramSize = 247;

// Ends the event loop when the transfer ends, as the main window's loop
// would go back to waiting for the user.
class CBenchProgress : public IProgress
{
public:
    void SetStatus(const wxString& text) override { status = text; }
    void ShowMessage(const wxString&, const wxString& text, bool) override { failure = text; }
    bool Progress(float) override { return false; }
    void SetConnected(bool) override {}
    void BeginTransfer() override {}
    void EndTransfer() override
    {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->Exit();
    }

    wxString status;
    wxString failure;
};

// The time the protocol and the wire impose on the requests in the log:
// the pause before each request and, when paced, the request and its answer
// on the wire. A copy of the instrument as it was before the transfer
// answers the same requests again to tell how long the answers are.
std::chrono::microseconds Imposed(const Sim::CInstrument& before, const Sim::CInstrument& after,
                                  bool paced)
{
    Sim::CInstrument replay = before;
    replay.SetPacing(paced ? Sim::Pacing::WireRate : Sim::Pacing::Instant);
    std::chrono::microseconds total(0);
    for (const Sim::HostMessage& message : after.Log())
    {
        total += TransmitTiming::kPause;
        std::chrono::microseconds answer(0);
        for (const Sim::Reply& reply : replay.Receive(message.bytes))
            answer = std::max(answer, reply.delay);
        total += answer;
    }
    return total;
}

class CBench
{
public:
    CBench(bool paced, bool pause)
    {
        UsePause(pause);
        m_instrument.FillBank(Sim::BankType::Kit, kBank, kKitProgramSize);
        m_instrument.SetPacing(paced ? Sim::Pacing::WireRate : Sim::Pacing::Instant);
        m_archive = wxFileName::CreateTempFileName("pellor-bench-");
    }

    ~CBench() { wxRemoveFile(m_archive); }

    // Requests from now on with or without the protocol's pause.
    void UsePause(bool pause)
    {
        // The old manager's handler leaves the port before the new one joins.
        m_manager.reset();
        const TransmitTiming timing{pause ? TransmitTiming::kPause : std::chrono::milliseconds(0),
                                    TransmitTiming::kReplyTimeout};
        m_manager = std::make_unique<CManager>(&m_port, &m_progress, m_record, timing);
    }

    // Gets the bank into the archive, or sends the archive back; the wall
    // time in seconds. A failed transfer stops the benchmark.
    double Transfer(benchmark::State& state, bool send)
    {
        const Clock::duration took =
            send ? Run([this] { m_manager->SendBank(Queue::kKitFiles, m_archive, kBank); })
                 : Run([this] { m_manager->GetBank(Queue::kKitFiles, kBank, m_archive); });
        if (took.count() < 0)
            state.SkipWithError(m_progress.failure.utf8_str());
        return std::chrono::duration<double>(took).count();
    }

    Sim::CInstrument& Instrument() { return m_instrument; }
    const wxString& Archive() const { return m_archive; }

private:
    template <class Start> Clock::duration Run(Start start)
    {
        m_progress.failure.clear();
        std::unique_ptr<wxEventLoopBase> loop(
            wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
        wxEventLoopActivator active(loop.get());
        const Clock::time_point begin = Clock::now();
        wxAppConsole::GetInstance()->CallAfter([&start] { start(); });
        loop->Run();
        const Clock::duration took = Clock::now() - begin;
        return m_progress.failure.empty() ? took : Clock::duration(-1);
    }

    Sim::CInstrument m_instrument;
    Sim::CSimulatedPort m_port{m_instrument};
    CBenchProgress m_progress;
    Protocol::ProgDump::CInstrumentRecord m_record;
    std::unique_ptr<CManager> m_manager;
    wxString m_archive;
};

void Report(benchmark::State& state, double seconds, std::chrono::microseconds imposed)
{
    state.SetIterationTime(seconds);
    state.counters["imposed_ms"] = double(imposed.count()) / 1000.0;
    state.counters["ratio"] = seconds * 1e6 / double(imposed.count());
}

// A whole bank with the protocol's pauses; paced or answered at once.
void BM_GetBank(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    for (auto _ : state)
    {
        CBench bench(paced, true);
        const Sim::CInstrument before = bench.Instrument();
        // Apart: arguments may be evaluated in any order, and the imposed
        // time needs the log of the finished transfer.
        const double seconds = bench.Transfer(state, false);
        Report(state, seconds, Imposed(before, bench.Instrument(), paced));
    }
}

void BM_SendBank(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    for (auto _ : state)
    {
        CBench bench(paced, true);
        // The archive to send, got without pauses.
        bench.UsePause(false);
        bench.Instrument().SetPacing(Sim::Pacing::Instant);
        bench.Transfer(state, false);
        bench.Instrument().SetPacing(paced ? Sim::Pacing::WireRate : Sim::Pacing::Instant);
        bench.UsePause(true);
        bench.Instrument().ClearLog();
        const Sim::CInstrument before = bench.Instrument();
        const double seconds = bench.Transfer(state, true);
        Report(state, seconds, Imposed(before, bench.Instrument(), paced));
    }
}

// The program's own time for a bank: no pauses, answers at once, so what is
// left is encoding, decoding, writing and reading program files, packing
// and unpacking the archive and the event loop.
void BM_BankProcessing(benchmark::State& state, bool send)
{
    CBench bench(false, false);
    if (send)
        bench.Transfer(state, false);
    for (auto _ : state)
    {
        bench.Instrument().ClearLog();
        state.SetIterationTime(bench.Transfer(state, send));
    }
}

// The folder that program `index` of a deep bank lies in, `depth` levels:
// a letter of its own on top, then "a" a level.
wxString DeepFolder(int index, int depth)
{
    wxString folder(wxUniChar(index < 26 ? 'A' + index : 'a' + index - 26));
    for (int level = 1; level < depth; ++level)
        folder += "/a";
    return folder;
}

// Puts every program of the archive into a folder of its own.
void DeepenArchive(const wxString& archive, int depth)
{
    std::vector<std::pair<wxString, std::vector<char>>> entries;
    {
        wxFFileInputStream in(archive);
        wxZipInputStream zip(in);
        for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
             entry.reset(zip.GetNextEntry()))
        {
            std::vector<char> data(std::size_t(entry->GetSize()));
            zip.Read(data.data(), data.size());
            entries.emplace_back(entry->GetName(wxPATH_UNIX), std::move(data));
        }
    }
    wxFFileOutputStream out(archive);
    wxZipOutputStream zip(out, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        zip.PutNextEntry(DeepFolder(int(i), depth) + "/" + entries[i].first);
        zip.Write(entries[i].second.data(), entries[i].second.size());
    }
}

void ReportPerFolder(benchmark::State& state, int folders)
{
    state.counters["folders"] = folders;
    state.counters["per_folder"] = benchmark::Counter(
        folders, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The folders of a deep bank alone: made file by file as an unpack makes
// them, with a file in each, listed, and removed.
void BM_DeepFolders(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const wxString root = RunFolder() + "/deep-folders";
    for (auto _ : state)
    {
        for (int i = 0; i < 50; ++i)
        {
            const wxString folder = root + "/" + DeepFolder(i, depth);
            if (!Tamlo::FS::MakeDirRecursive(folder) || !wxFFile(folder + "/file", "wb").IsOpened())
                state.SkipWithError("cannot make the folders");
        }
        wxArrayString files;
        if (Tamlo::FS::ListFiles(root, files) != 0 || files.size() != 50)
            state.SkipWithError("cannot list the folders");
        if (!Tamlo::FS::RemoveDirRecursive(root))
            state.SkipWithError("cannot remove the folders");
    }
    ReportPerFolder(state, 50 * depth);
}

// A whole send of the deep bank, with the check of its names, the unpack,
// the listing, the programs sent and the folder removed.
void BM_DeepSend(benchmark::State& state)
{
    const int depth = int(state.range(0));
    CBench bench(false, false);
    bench.Transfer(state, false);
    DeepenArchive(bench.Archive(), depth);
    for (auto _ : state)
    {
        bench.Instrument().ClearLog();
        state.SetIterationTime(bench.Transfer(state, true));
    }
    ReportPerFolder(state, 50 * depth);
}

// Twice the depth from one to the next.
void Depths(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("depth")->Arg(200)->Arg(400)->Arg(800)->Arg(1600)->Iterations(3)->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(BM_GetBank)
    ->ArgName("paced")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendBank)
    ->ArgName("paced")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BankProcessing, get, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BankProcessing, send, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepFolders)->Apply(Depths)->UseRealTime();
BENCHMARK(BM_DeepSend)->Apply(Depths)->UseManualTime();

class CBenchApp : public wxAppConsole
{
public:
    bool OnInit() override { return true; }
};
} // namespace

int main(int argc, char** argv)
{
    // The transfer folder and the deep folders go to a temporary folder of
    // the run's own.
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/pellor-bench-XXXXXX";
    const char* folder = mkdtemp(pattern.data());
    if (!folder)
        return 1;
    RunFolder() = folder;
    Tamlo::FS::CPrivateTempFolder::OverrideSystemFolder(RunFolder());
    wxAppConsole::SetInstance(new CBenchApp);
    if (!wxEntryStart(argc, argv) || !wxAppConsole::GetInstance()->CallOnInit())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxAppConsole::GetInstance()->OnExit();
    wxEntryCleanup();
    Tamlo::FS::RemoveDirRecursive(RunFolder());
    return 0;
}
