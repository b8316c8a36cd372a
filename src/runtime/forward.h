#pragma once
// Every class of the runtime, declared: for headers that only name them.

namespace zbk::rt {

// Frame loop and scheduled work.
class Anchor;
class AppLifecycle;
class FrameClock;
struct Life;
struct ProcessEntry;
class SceneTimer;
class Scheduler;
struct TimerOptions;
struct WaitRecord;
class WakeQueue;
class WorkCounter;

// Tweens and coroutines.
template <class T>
struct Lerp;
template <class T>
class Task;
class Tween;
class Tweener;
template <class T>
class ValueTweener;

// The element tree and its host.
class CanvasItem;
class Control;
struct InputEvent;
class Node;
class Node2D;
class RenderTarget;
class SceneTree;
class SoftKeyboard;
class WindowHost;

// Drawing and styles.
class Canvas;
struct CanvasCommand;
class CanvasPainter;
struct CanvasQuad;
class CountryFlags;
class ImageCache;
class ImageTarget;
struct PaintContext;
struct RenderStats;
class StyleBox;
class StyleBoxEmpty;
class StyleBoxFlat;
class StyleBoxTexture;
class Theme;
class TriangleFiller;

// Containers.
class BoxContainer;
class CenterContainer;
class Container;
class GridContainer;
class HBoxContainer;
class MarginContainer;
class PanelContainer;
class ScrollContainer;
class VBoxContainer;

// Controls.
class BaseButton;
class Button;
class ButtonGroup;
class CheckBox;
class CheckButton;
class ColorRect;
class ImageRect;
class Label;
class LineEdit;
class NumberField;
class OptionButton;
class Panel;
class PopupMenu;
class ProgressBar;
class Range;
class Slider;
class TextEdit;
class TextInput;

}  // namespace zbk::rt
