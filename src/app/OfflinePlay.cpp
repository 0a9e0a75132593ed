#include "app/OfflinePlay.h"

#include "app/App.h"
#include "editors/PlayingPanes.h"
#include "sound/Player.h"
#include "model/TextHelpers.h"
#include "tui/Input.h"

namespace tw {

void PlayModuleOffline(Pc& pc, RenderRecorder& recorder, const std::string& module,
                       const std::string& scratchDirectory, bool truePlayback) {
  App app(pc);
  app.startDirectory = scratchDirectory;
  app.workingCopyPath = Dos::JoinPath(scratchDirectory, "TARNWICK.$$$");
  WorkingCopy copy(pc.dos, app.workingCopyPath);
  if (const ModuleKind kind = ReadModuleKind(pc.dos, module); !kind.IsModule())
    throw NotAModule(ForeignFormatMessage(FileNamePart(module), kind.foreignFormat));
  CopyFile(pc.dos, module, app.workingCopyPath);
  ReadModuleHeader(copy, app.song);
  LoadPatternRows(copy, app.song.layout, 0, app.song.patternRows, 0);
  app.cardPort = app.gus.DetectCardPort();
  app.config.truePlayback = truePlayback ? -1 : 0;
  const Player& player = PlayerFor(truePlayback);
  player.UploadSamples(app.Card(), app.song, copy, 0);
  FlushKeyboard(pc);
  // The player starts with this reset too; done here, the card already runs
  // at its playing rate when recording begins.
  if (app.cardPort != 0) player.ResetCard(app.gus, app.song);
  recorder.StartRecording(app.song.songLength);
  const PositionObserver onPosition = [&recorder](int position) { recorder.SetPosition(position); };
  PlayingPanes panes(app.tui, app.song, app.config, app.view.firstChannel);
  // No one sees the screen: the default player's word on True Playback would
  // only hold the song back.
  app.view.toldTrueChannels = true;
  player.PlayToEnd(PlayContext{app.Card(), app.song, app.view, panes, copy, onPosition});
}

}  // namespace tw
