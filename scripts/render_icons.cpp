// Renders every assets/icons/*.svg to assets/icons/png/<name>.png (48 x 48,
// alpha kept); the program loads and tints the PNGs. Run through
// scripts/render-icons after changing an icon's SVG source.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exit code 2 means a missing folder argument, 1 the first SVG that can't be read or PNG that
// can't be written. The run stops there, and the PNGs saved before it stay on disk.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_icons <icons folder> [size]\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const int size = argc > 2 ? QString(argv[2]).toInt() : 48;
  QDir().mkpath(dir.filePath("png"));
  int count = 0;
  for (const QFileInfo& fi : dir.entryInfoList({"*.svg"}, QDir::Files, QDir::Name)) {
    QSvgRenderer svg(fi.absoluteFilePath());
    if (!svg.isValid()) {
      std::fprintf(stderr, "bad SVG: %s\n", qPrintable(fi.fileName()));
      return 1;
    }
    QImage img(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the parts the icon leaves bare
    // would show garbage instead of staying clear.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    svg.render(&p, QRectF(0, 0, size, size));
    // The painter must let go of the image before it is saved.
    p.end();
    // completeBaseName drops the last suffix alone: "a.b.svg" becomes "a.b.png".
    const QString out = dir.filePath("png/" + fi.completeBaseName() + ".png");
    if (!img.save(out, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
      return 1;
    }
    ++count;
  }
  std::printf("%d icons rendered\n", count);
  return 0;
}
