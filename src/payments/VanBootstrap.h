#pragma once
namespace varnel {
class TVanBootstrap {
 public:
  static void RegisterAllProviders() {}
};
}  // namespace varnel
