// What a music file in a message is called on screen.
const AUDIO_ENDING = /\.(mp3|m4a|aac|ogg|wav|flac|opus|oga|webm)$/i;

export function audioTrackTitle(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return 'Аудиофайл';
  return trimmed.replace(AUDIO_ENDING, '') || trimmed;
}

