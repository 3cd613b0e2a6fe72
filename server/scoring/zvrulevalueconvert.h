// The rule items' value converter of the room server: each scoring-result
// node's "value" goes through the node's own pseudo-evaluation expression
// (Tasses::pseudoevaluationConvert on a scratch list object) before the
// rule item stores it.
#pragma once

void zvInstallRuleValueConvert();
