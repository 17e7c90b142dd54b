// The definition of every settings key: type, default and preferences page, and the
// preferences tree. Keys on a page the tree does not list (Audio.Mode, TimeStretch.Enable,
// View.Language, View.MiniPlayer.AlwaysOnTop, View.FloatingTooltips, Transport.TL.*) are
// neither saved nor loaded.
#include "controls/Settings.h"

#include <vector>

// Registers the settings in two passes: a flat run of keys, each with a page number and a typed
// default, then a tree whose entries name those page numbers. The number is the sole link between
// the two, and nothing in this function checks that a key and an entry agree on it. The first call
// does the work and later calls return at once. A new key needs a default of the type its values
// will have and, unless its page is 0, an entry that lists the page if the key is to be kept
// between runs.
void Settings::initSettings()
{
    // A second pass would run the add calls again for the same names and headings.
    if (s_bInitialised)
        return;
    // Set before the first key is added, so a call made while the table is still being filled also
    // returns early instead of starting over. Code running in that window sees a partial table.
    s_bInitialised = true;

    // The argument of Value decides the type of a key, and an empty list has no element to show
    // which kind is meant. Spelling out the vector type settles it, and the two constants are
    // reused for the list keys below.
    const Value kEmptyStringList{std::vector<String>{}};
    const Value kEmptyIntList{std::vector<int>{}};

    // Audio device, read and written by the audio settings.
    addSetting(L"Audio.Mode", 5004, Value(0));
    // The TL rate and latency are keys of their own, so a change to the normal latency of 1792
    // leaves the TL one at 512.
    addSetting(L"Audio.DeviceName", 5000, Value(String()));
    addSetting(L"Audio.SampleRate", 5000, Value(44100));
    addSetting(L"Audio.Latency", 5000, Value(1792));
    addSetting(L"Audio.TL.SampleRate", 5000, Value(44100));
    addSetting(L"Audio.TL.Latency", 5000, Value(512));

    // Time stretch, input and view options.
    addSetting(L"TimeStretch.Enable", 5089, Value(false));
    addSetting(L"TimeStretch.Quality", 5033, Value(1));
    // No tree entry can name page 0, because 0 ends an entry's list of ids. The list of unsaved
    // keys at the top leaves the page 0 keys out, so 0 is not the same as an unlisted number such
    // as 5094.
    addSetting(L"Input.InterfacesMidiIn", 0, kEmptyStringList);
    addSetting(L"View.Language", 5094, Value(0));
    addSetting(L"View.FontSize", 5035, Value(11));
    addSetting(L"View.MiniPlayer.AlwaysOnTop", 5087, Value(false));
    addSetting(L"View.DeckFocus", 0, Value(true));
    addSetting(L"View.ConsoleMode", 0, Value(false));
    addSetting(L"View.FloatingTooltips", 5092, Value(true));

    // Window layout of the main window and the details area.
    addSetting(L"View.ScreenSet.0", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.1", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.2", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.3", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.4", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.5", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.6", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.7", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.8", 0, kEmptyStringList);
    addSetting(L"View.ScreenSet.9", 0, kEmptyStringList);
    // Starts at 0, which matches View.ScreenSet.0. The slots run from 0 to 9, so a value outside
    // that range names no registered key.
    addSetting(L"View.ScreenSet.Selected", 0, Value(0));
    addSetting(L"View.Window.Position.X", 0, Value(0));
    addSetting(L"View.Window.Position.Y", 0, Value(0));
    // The main window has a real default size, 640 by 480, while the Mini.Restore size below
    // starts at 0 by 0. Those zeros describe no window until something has been stored, which
    // agrees with Mini.Enabled starting as false.
    addSetting(L"View.Window.Size.X", 0, Value(640));
    addSetting(L"View.Window.Size.Y", 0, Value(480));
    addSetting(L"View.Window.Mini.X", 0, Value(0));
    addSetting(L"View.Window.Mini.Y", 0, Value(0));
    addSetting(L"View.Window.Mini.Restore.Pos.X", 0, Value(0));
    addSetting(L"View.Window.Mini.Restore.Pos.Y", 0, Value(0));
    addSetting(L"View.Window.Mini.Restore.Size.X", 0, Value(0));
    addSetting(L"View.Window.Mini.Restore.Size.Y", 0, Value(0));
    addSetting(L"View.Window.Mini.Enabled", 0, Value(false));
    addSetting(L"Details.Page.1", 0, kEmptyStringList);
    addSetting(L"Details.Page.2", 0, kEmptyStringList);
    addSetting(L"Details.Page.3", 0, kEmptyStringList);
    addSetting(L"Details.Page.4", 0, kEmptyStringList);
    // Page numbers here run from 1 to 4, not from 0 like the screen sets. Each page has a string
    // list and, under the same name plus .Attr, an int list. Both start empty, so their lengths
    // agree at first.
    addSetting(L"Details.Page.1.Attr", 0, kEmptyIntList);
    addSetting(L"Details.Page.2.Attr", 0, kEmptyIntList);
    addSetting(L"Details.Page.3.Attr", 0, kEmptyIntList);
    addSetting(L"Details.Page.4.Attr", 0, kEmptyIntList);

    // Collection and browser.
    addSetting(L"BackgroundThread.DetermineTime", 5070, Value(true));
    // AutoAnalyze and AutoAnalyzeOnLoad are separate flags with opposite defaults, so neither can
    // stand in for the other.
    addSetting(L"BackgroundThread.AutoAnalyze", 5070, Value(false));
    addSetting(L"BackgroundThread.AutoAnalyzeOnLoad", 5070, Value(true));
    // The default is the text 0, not the number. View.ScreenSet.Selected also starts at zero but
    // is an int, so writing Value(0) here would change the type of the key.
    addSetting(L"Browser.List.Normal", 0, Value(L"0"));
    addSetting(L"Browser.List.History", 0, Value(L"0"));
    addSetting(L"Browser.ImportMusicFolderAtStartup", 5039, Value(false));
    addSetting(L"Browser.ID3Mode", 5037, Value(2));
    addSetting(L"Browser.SplitterRatio", 0, Value(0.0f));
    addSetting(L"Browser.Shortcuts", 0, kEmptyStringList);
    addSetting(L"Browser.Trackstore.Hide", 5024, Value(false));
    addSetting(L"Browser.List.AllowInplaceEdit", 5097, Value(true));
    addSetting(L"Browser.Dir.Collection", 5041, Value(String()));
    addSetting(L"Browser.Dir.Playlists", 5041, Value(String()));
    // Mixes, ITunesMusic and Trackstore are on page 0, so the Data Location entry in the tree does
    // not cover them, unlike the folders on 5041, 5043 and 5044.
    addSetting(L"Browser.Dir.Mixes", 0, Value(String()));
    // A string list, so several paths fit in one key; the other Browser.Dir keys hold a single
    // string each.
    addSetting(L"Browser.Dir.Music", 5044, kEmptyStringList);
    addSetting(L"Browser.Dir.Recordings", 5043, Value(String()));
    addSetting(L"Browser.Dir.ITunesMusic", 0, Value(String()));
    addSetting(L"Browser.Dir.Trackstore", 0, Value(String()));
    // The two ends are separate float keys and the table does not tie them together. Code that
    // stores a new minimum has to compare it with the maximum itself.
    addSetting(L"Browser.BPMRange.Min", 5095, Value(70.0f));
    addSetting(L"Browser.BPMRange.Max", 5095, Value(190.0f));
    addSetting(L"Browser.Disqora.List.IgnoreCued", 5098, Value(false));
    addSetting(L"Browser.Disqora.List.AutoplayLoops", 5064, Value(false));
    addSetting(L"Consistency.Check.Startup", 5058, Value(false));

    // Network, broadcasting and sync.
    addSetting(L"Proxy.Mode", 5045, Value(1));
    addSetting(L"Proxy.Address", 5045, Value(String()));
    addSetting(L"Proxy.Port", 5045, Value(0));
    // The server keys are on 5046 and the stream's metadata on 5047, while the proxy keys above
    // and the radio buffer below share 5045. The Broadcasting entry lists the three pages
    // together.
    addSetting(L"Broadcast.IcecastServer.Address", 5046, Value(String()));
    addSetting(L"Broadcast.IcecastServer.Port", 5046, Value(0));
    addSetting(L"Broadcast.IcecastServer.MountPath", 5046, Value(String()));
    addSetting(L"Broadcast.IcecastServer.Password", 5046, Value(String()));
    addSetting(L"Broadcast.IcecastServer.Samplerate", 5046, Value(44100));
    addSetting(L"Broadcast.IcecastServer.Bitrate", 5046, Value(128000));
    addSetting(L"Broadcast.IcecastMetadata.URL", 5047, Value(String()));
    addSetting(L"Broadcast.IcecastMetadata.Name", 5047, Value(L"Disqora DJ Studio Stream"));
    addSetting(L"Broadcast.IcecastMetadata.Description", 5047, Value(L"Disqora DJ Studio Stream"));
    addSetting(L"Broadcast.IcecastMetadata.Genre", 5047, Value(L"Mixed Styles"));
    // The most a radio deck keeps of one station, in MiB.
    addSetting(L"Broadcast.Radio.ReceiveBufferMB", 5045, Value(256));
    addSetting(L"Sync.OSC.LocalIP.OnOff", 5048, Value(false));
    addSetting(L"Sync.OSC.SendControls.OnOff", 5048, Value(false));
    addSetting(L"Sync.OSC.SendControlsTo", 5048, Value(String()));
    addSetting(L"Sync.OSC.ReceiveControls.OnOff", 5048, Value(false));
    addSetting(L"Sync.MIDI.ClocktimeOffset", 5049, Value(0));
    addSetting(L"Sync.MIDI.Interface", 5049, Value(String()));
    addSetting(L"Sync.MIDI.SendClock", 5049, Value(false));

    // Display options.
    addSetting(L"Wavedisplay.Stripeview", 5053, Value(0));
    addSetting(L"Wavedisplay.Channels", 5053, Value(2));
    addSetting(L"Wavedisplay.Colors", 5053, Value(0));
    addSetting(L"Wavedisplay.WarningClock", 5053, Value(30));
    addSetting(L"Wavedisplay.Highlight.Beatmarkers", 5053, Value(false));
    addSetting(L"Wavedisplay.ShowMinuteMarkers", 5053, Value(true));
    addSetting(L"Misc.Fullscreen.OnStartup", 5054, Value(false));
    addSetting(L"Misc.Fullscreen.Mode", 5054, Value(255));
    addSetting(L"UltraControl.ShowValue", 5082, Value(true));
    // Values may repeat among the six slots: Top.Left and Bottom.Left both start at 0.
    addSetting(L"Fileinfo.Top.Left", 5055, Value(0));
    addSetting(L"Fileinfo.Top.Mid", 5055, Value(10));
    addSetting(L"Fileinfo.Top.Right", 5055, Value(1));
    addSetting(L"Fileinfo.Bottom.Left", 5055, Value(0));
    addSetting(L"Fileinfo.Bottom.Mid", 5055, Value(8));
    addSetting(L"Fileinfo.Bottom.Right", 5055, Value(3));

    // Recording.
    addSetting(L"Recording.Prefix", 5056, Value(String()));
    addSetting(L"Recording.Splitsize", 5056, Value(0));
    addSetting(L"Recording.Source", 5071, Value(-1));

    // Deck loading, transport and mixer.
    addSetting(L"Loading.Security.NoLoading", 5059, Value(false));
    addSetting(L"Loading.Security.StopDeck", 5059, Value(true));
    addSetting(L"Loading.Reset.Deck", 5060, Value(false));
    addSetting(L"Loading.Reset.Mixer", 5060, Value(false));
    addSetting(L"Loading.Advanced.AutoLoad", 5061, Value(false));
    addSetting(L"Loading.Advanced.CueToMarker", 5061, Value(false));
    addSetting(L"Transport.Synchronize.Start", 5062, Value(false));
    addSetting(L"Transport.Synchronize.FadeMarkers", 5062, Value(false));
    addSetting(L"Transport.Loops.AutodetectSize", 5063, Value(10));
    addSetting(L"Transport.Loops.Seamless", 5063, Value(true));
    addSetting(L"Transport.Pitch.Coarse", 0, Value(0));
    // A float beside the int Coarse, so the suffix in 8.0f matters: Value(8) would make this key
    // an int as well.
    addSetting(L"Transport.Pitch.Fine", 0, Value(8.0f));
    addSetting(L"Transport.TL.Continue", 5065, Value(false));
    addSetting(L"Transport.TL.Ignore", 5065, Value(false));
    addSetting(L"Transport.Cache.AB", 0, Value(0));
    addSetting(L"Transport.Cache.CD", 0, Value(0));
    addSetting(L"Mixer.CrossfadeTime", 5066, Value(3.0f));

    // Routing: device channel indices, -1 for none; each slot once for the normal and once
    // for the timecode-vinyl mode.
    addSetting(L"Routing.Out.Internal.Master.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Master.Left", 5052, Value(0));
    addSetting(L"Routing.Out.Internal.Master.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Master.Right", 5052, Value(1));
    addSetting(L"Routing.Out.Internal.Monitor.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Monitor.Left", 5052, Value(4));
    addSetting(L"Routing.Out.Internal.Monitor.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Monitor.Right", 5052, Value(5));
    addSetting(L"Routing.Out.Internal.Booth.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Booth.Left", 5052, Value(2));
    addSetting(L"Routing.Out.Internal.Booth.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Booth.Right", 5052, Value(3));
    addSetting(L"Routing.Out.Internal.Record.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Record.Left", 5052, Value(-1));
    addSetting(L"Routing.Out.Internal.Record.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.Internal.Record.Right", 5052, Value(-1));
    // The External slots count the device channels from 0 again, so A uses 0 and 1 just as Master
    // does above. Apart from -1, a default channel is unique within the Internal or the External
    // set, not across both.
    addSetting(L"Routing.Out.External.A.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.A.Left", 5052, Value(0));
    addSetting(L"Routing.Out.External.A.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.A.Right", 5052, Value(1));
    addSetting(L"Routing.Out.External.B.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.B.Left", 5052, Value(2));
    addSetting(L"Routing.Out.External.B.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.B.Right", 5052, Value(3));
    addSetting(L"Routing.Out.External.C.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.C.Left", 5052, Value(-1));
    addSetting(L"Routing.Out.External.C.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.C.Right", 5052, Value(-1));
    addSetting(L"Routing.Out.External.D.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.D.Left", 5052, Value(-1));
    addSetting(L"Routing.Out.External.D.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.D.Right", 5052, Value(-1));
    addSetting(L"Routing.Out.External.Preview.Left", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.Preview.Left", 5052, Value(4));
    addSetting(L"Routing.Out.External.Preview.Right", 5052, Value(-1));
    addSetting(L"Routing.TL.Out.External.Preview.Right", 5052, Value(5));
    // Inputs are on page 5057 and so have a tree entry apart from the outputs on 5052. The
    // timecode-vinyl defaults give A, B and C the pairs 0/1, 2/3 and 4/5 and leave D at -1; index
    // 5 needs a device with at least six inputs.
    addSetting(L"Routing.Input.Channel.A.Left", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.A.Left", 5057, Value(0));
    addSetting(L"Routing.Input.Channel.A.Right", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.A.Right", 5057, Value(1));
    addSetting(L"Routing.Input.Channel.B.Left", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.B.Left", 5057, Value(2));
    addSetting(L"Routing.Input.Channel.B.Right", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.B.Right", 5057, Value(3));
    addSetting(L"Routing.Input.Channel.C.Left", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.C.Left", 5057, Value(4));
    addSetting(L"Routing.Input.Channel.C.Right", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.C.Right", 5057, Value(5));
    addSetting(L"Routing.Input.Channel.D.Left", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.D.Left", 5057, Value(-1));
    addSetting(L"Routing.Input.Channel.D.Right", 5057, Value(-1));
    addSetting(L"Routing.TL.Input.Channel.D.Right", 5057, Value(-1));
    // Belongs to the output page although it follows the input keys.
    addSetting(L"Routing.Mixer.External", 5052, Value(false));

    // The preferences tree: one group per heading, page ids of each entry end with 0.
    beginGroup(L"Audio Setup");
    addEntry(L"Soundcard", 5000, 0);
    // Taking an id out of the tree also stops its keys from being saved. Without 5052, the output
    // routing and Routing.Mixer.External would be back at their defaults on the next start.
    addEntry(L"Output Routing", 5052, 0);
    addEntry(L"Input Routing", 5057, 0);
    endGroup();
    beginGroup(L"Deck Preferences");
    addEntry(L"Loading", 5059, 5060, 5061, 0);
    // No key above uses 5099, 5100 or 5096, and the same holds for 5007 and 5020 under Data
    // Location. An id without keys still adds a page to its entry, with no setting to save.
    addEntry(L"Transport", 5062, 5063, 5099, 5100, 5096, 0);
    addEntry(L"Sound & Mixer", 5033, 5066, 0);
    endGroup();
    beginGroup(L"Browser Preferences");
    addEntry(L"Data Location", 5041, 5043, 5007, 5020, 5044, 0);
    // Several key families meet here, so a search by key prefix does not find the whole entry:
    // 5070 holds the BackgroundThread flags, 5058 the consistency check and 5037 the ID3 mode.
    addEntry(L"Collection Preferences", 5039, 5070, 5058, 5037, 5098, 5064, 0);
    addEntry(L"BPM Ranges", 5095, 0);
    addEntry(L"Live Settings", 5097, 0);
    endGroup();
    // Top-level leaves, beside the groups.
    addEntry(L"Recording", 5071, 5056, 0);
    addEntry(L"Broadcasting", 5045, 5046, 5047, 0);
    beginGroup(L"Hotkey & MIDI Setup");
    // The three pages of this group have no keys in the table. Even Input.InterfacesMidiIn is on
    // page 0, not on the MIDI Interfaces page.
    addEntry(L"Hotkey Setup", 5042, 0);
    addEntry(L"MIDI Interfaces", 5038, 0);
    addEntry(L"MIDI Setup", 5040, 0);
    endGroup();
    beginGroup(L"Appearance");
    addEntry(L"File Info Options", 5055, 0);
    addEntry(L"Wave Display Options", 5053, 5085, 5101, 0);
    // Collects pages of unrelated keys: 5054 for full screen, 5082 for UltraControl.ShowValue,
    // 5035 for the font size and 5024 for Browser.Trackstore.Hide.
    addEntry(L"Miscellaneous", 5054, 5082, 5035, 5024, 5002, 0);
    endGroup();
    beginGroup(L"External Sync");
    addEntry(L"MIDI Clock", 5049, 0);
    addEntry(L"Open Sound Control (OSC)", 5048, 0);
    endGroup();
}
