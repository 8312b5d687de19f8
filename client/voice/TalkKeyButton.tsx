/** The input controls that the voice bar and the voice settings share. */
import { pttKeyLabel, useTalkKeyCapture, type VoiceInputMode } from './microphoneRule';

const INPUT_MODES: readonly (readonly [VoiceInputMode, string])[] = [
  ['vad', 'По голосу'],
  ['ptt', 'По кнопке'],
];

/** The two-way switch between voice activity and push to talk. */
export function InputModeToggle({
  mode,
  onChange,
}: {
  mode: VoiceInputMode;
  onChange: (mode: VoiceInputMode) => void;
}) {
  return (
    <div className="voice-mode-toggle segmented" role="group" aria-label="Режим входа">
      {INPUT_MODES.map(([value, label]) => (
        <button
          key={value}
          type="button"
          className={mode === value ? 'is-active' : undefined}
          aria-pressed={mode === value}
          onClick={() => onChange(value)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** A click takes the next key pressed. */
export function TalkKeyButton({ pttKey, onPttKeyChange }: { pttKey: string; onPttKeyChange: (code: string) => void }) {
  const { capturing, start } = useTalkKeyCapture(onPttKeyChange);
  return (
    <button
      type="button"
      className={capturing ? 'ptt-capture is-capturing' : 'ptt-capture'}
      title="Нажмите, затем нажмите нужную клавишу"
      onClick={start}
    >
      {capturing ? 'Нажмите клавишу…' : pttKeyLabel(pttKey)}
    </button>
  );
}
