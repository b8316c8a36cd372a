#pragma once
// Runs the gallery tool of this build, as a reviewer would, and waits for it.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zbk::testing {

inline QString gallery_bin() {
  return QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
}

// The tool's exit code, or -1 when it did not finish within two minutes; its
// output in `output` when asked.
inline int run_gallery(const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(gallery_bin(), args);
  if (!p.waitForFinished(120000)) return -1;
  if (output) *output = QString::fromUtf8(p.readAll());
  return p.exitCode();
}

}  // namespace zbk::testing
