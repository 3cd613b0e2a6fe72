-- Scoring rules of operation question QA (and one of QB), guids stored in
-- upper case as the client rule document writes them.
insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_rudSectionID,
  Zizezizidi_RUDRuleItem_rudSectionDescription,Zizezizidi_RUDRuleItem_rudItemID,
  Zizezizidi_RUDRuleItem_rudItemDescription,Zizezizidi_RUDRuleItem_weight,Zizezizidi_RUDRuleItem_extend,
  Zizezizidi_RUDRuleItem_args,Zizezizidi_RUDRuleItem_argv,FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid,
  Zizezizidi_RUDRuleItem_intertype,Zizezizidi_RUDRuleItem_pseudoevaluation) values
  ('R1',1,'段落一',2,'字体',5,'AA-3','宋体','','QA','5','等于;宋体'),
  ('R2',9999,'提交',5,'已保存',0,'','','','QA','5',''),
  ('R3',2,'表格',1,'边框',3,'bold-AA','a<b&c','old','QA','7','非空'),
  ('R4',1,'',1,'',1,'','','','QB','5','');
