// What the two profile badges share: their properties and their drawn size.
import type { User } from '../core/model/types';

export interface BadgeProps {
  user?: User | null;
  show?: boolean;
  size?: number;
  title?: string;
}

export const badgeSide = (size: number) => Math.round(size * 1.28);
