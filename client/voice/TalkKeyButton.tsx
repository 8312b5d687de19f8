/** The talk-key button of the voice bar and the voice settings: a click takes the next key pressed. */
import { pttKeyLabel, useTalkKeyCapture } from './microphoneRule';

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
