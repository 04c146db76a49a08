#pragma once
// The name rule's refusal as staff read it, pinned once for every test of a
// place names enter.
namespace varnel::test {

inline constexpr const char* kNameRuleKorean =
    "이름은 80자 이내로, 보이는 글자나 기호로 입력해 주세요. 보이지 않는 문자, 제어 문자, 사용자 정의 문자는 쓸 "
    "수 없고, 한 글자에 부호를 많이 겹쳐 쓸 수도 없습니다.";
inline constexpr const char* kNameRule =
    "A name can have at most 80 characters and must be written in letters or signs that show: no invisible, "
    "control or private characters, and no pile of marks on one letter.";

}  // namespace varnel::test
