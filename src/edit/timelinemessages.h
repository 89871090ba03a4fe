/*
 * Holds the Japanese sentences shown to the user by timeline commands, as plain character arrays
 * with no logic of their own. A command passes one to the session's notify, as setTransition does
 * with kTrackLocked before it returns false. The using-declarations make the shared refusals
 * reachable through this namespace too, so a single using-directive gives a command both sets.
 */
#pragma once

// The sentences the timeline commands refuse with, each in one place. Some
// commands word a locked track differently on purpose: each keeps its own.
// The sentences other subsystems say too come from the shared table.

#include "document/refusals.h"

namespace Studio::timelinemessages {

using refusals::kClipLimit;
using refusals::kLinkedClipLocked;
using refusals::kLinkedTrackLocked;
using refusals::kTrackLocked;

// Being inline, each array can be defined in this header and included by several source files
// without clashing at link time.
inline constexpr char kNoTargetTrack[] = "配置先のトラックがありません";
// The 64 is fixed text, not built from kMaxTracksPerComposition, so a change of that limit does
// not reach this sentence.
inline constexpr char kNoTrackUpTo64[] = "配置できるトラックがありません（上限64トラック）";
inline constexpr char kNoTrack[] = "配置できるトラックがありません";
inline constexpr char kNoAdjustmentTrack[] = "調整レイヤーを置ける映像トラックがありません";
inline constexpr char kNoParticleTrack[] = "パーティクルを置ける映像トラックがありません";
inline constexpr char kNotSeparable[] = "音声を分離できるのは、まだ分離していない動画クリップです";
inline constexpr char kNoSound[] = "この動画には音声がありません";
inline constexpr char kNoAudioTrack[] = "音声を置ける音声トラックがありません（ロック中、またはトラック数の上限）";
// Reports a success, not a refusal, as do kAssetRemoved, kInserted and kOverwritten.
inline constexpr char kAudioSeparated[] = "音声を分離しました";
inline constexpr char kTargetLocked[] = "移動先のトラックがロックされています";
inline constexpr char kAudioToAudio[] = "音声クリップは音声トラックへ移動してください";
inline constexpr char kPictureToVideo[] = "映像・画像・テロップ・シェイプは映像トラックへ移動してください";
inline constexpr char kUnlockLinked[] = "連動するクリップを含め、トラックのロックを解除してください";
inline constexpr char kPlayheadOutside[] = "クリップの内側に再生位置を移動してください";
inline constexpr char kSelectionLocked[] = "選択・連動するトラックがロックされています";
inline constexpr char kAssetInUse[] = "タイムラインで使用中の素材は削除できません。先にクリップを削除してください";
inline constexpr char kAssetRemoved[] = "素材をプロジェクトから削除しました（元のファイルはそのままです）";
inline constexpr char kParentWithChild[] = "親と子を一緒に選択して合成にまとめてください。";
inline constexpr char kSpeedWithRemap[] = "速度は時間カーブで変更するか、時間カーブを解除してください";
inline constexpr char kKeyNeedsPicture[] = "背景を抜く動画・画像などの映像クリップを選択してください";
inline constexpr char kBadSourceRange[] = "素材の開始・終了位置を確認してください";
inline constexpr char kInserted[] = "再生位置にインサートしました";
inline constexpr char kOverwritten[] = "再生位置に上書きしました";
inline constexpr char kTemplateNameLength[] = "テンプレート名は1〜40文字にしてください";
inline constexpr char kTemplateNotSaved[] = "テンプレートを保存できません";

} // namespace Studio::timelinemessages
