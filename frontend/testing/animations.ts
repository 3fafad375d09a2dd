// jsdom has no Web Animations: transitions of mounted components finish on the next turn instead.
export function stubAnimations(): void {
  Element.prototype.animate = function animate() {
    const animation = { onfinish: null as null | (() => void), cancel() {}, finished: Promise.resolve(), currentTime: 0 };
    setTimeout(() => animation.onfinish?.(), 0);
    return animation as unknown as Animation;
  };
}
