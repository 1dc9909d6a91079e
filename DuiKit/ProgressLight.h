#pragma once
// The light at the head of a skinned progress bar's fill, the same in every window that has one.

class CControlUI;

// Places `light` over the last 57 pixels of a fill `fill` pixels wide (all of a shorter fill),
// moved ahead by up to 7 pixels as it grows; `barLeft` and `top` are where the bar's fill starts
// and where the light sits in the light's parent.
void PlaceProgressLight(CControlUI* light, int fill, int barLeft, int top);
